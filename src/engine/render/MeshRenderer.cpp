/*
 * Tracks whether a renderer shares its material or owns a private copy, and registers it with
 * RenderSystem while enabled.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"

namespace engine {

MeshRenderer::MeshRenderer(const MeshRenderer& other) : Cloneable<MeshRenderer>(other), shared_(other.shared_), drawOffset_(other.drawOffset_) {
  // A clone of a renderer with its own material gets its own copy too.
  if (other.owned_ && shared_) {
    shared_ = std::make_shared<Material>(*shared_);
    owned_ = true;
  }
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  shared_ = std::move(material);
  // The next material() call copies again, leaving the given material unchanged.
  owned_ = false;
}

Material* MeshRenderer::material() {
  if (!owned_) {
    // Without a shared material a default one is made, so the result is not null.
    shared_ = shared_ ? std::make_shared<Material>(*shared_) : std::make_shared<Material>();
    owned_ = true;
  }
  return shared_.get();
}

void MeshRenderer::OnEnable() { RenderSystem::Get().Add(this); }
void MeshRenderer::OnDisable() { RenderSystem::Get().Remove(this); }

}  // namespace engine
