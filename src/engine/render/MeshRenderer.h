#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

class Material;

// Draws the mesh of the object's MeshFilter with a material, for every camera whose culling mask
// holds the object's layer.
class MeshRenderer : public Cloneable<MeshRenderer> {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(std::shared_ptr<Material> material) : shared_(std::move(material)) {}
  MeshRenderer(const MeshRenderer& other);

  const std::shared_ptr<Material>& sharedMaterial() const { return shared_; }
  void SetSharedMaterial(std::shared_ptr<Material> material);
  // This renderer's own material: the shared one is copied on first access, so that changing it
  // leaves the other renderers alone.
  Material* material();
  bool hasOwnMaterial() const { return owned_; }

  // A world-space shift applied when drawing only (the transform, and so physics, is untouched).
  const glm::vec3& drawOffset() const { return drawOffset_; }
  void SetDrawOffset(const glm::vec3& offset) { drawOffset_ = offset; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<Material> shared_;
  bool owned_ = false;
  glm::vec3 drawOffset_{0.0f};
};

}  // namespace engine
