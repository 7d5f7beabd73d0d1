/*
 * Holds a material's texture directly or as a name that is looked up on first read.
 */
#include "engine/render/Material.h"

#include "engine/app/Engine.h"
#include "engine/render/TextureLibrary.h"

namespace engine {

std::shared_ptr<Material> Material::Create(std::string name, glm::vec4 color) {
  return std::make_shared<Material>(std::move(name), color);
}

void Material::SetMainTextureName(const std::string& name) {
  mainTextureName_ = name;
  mainTexture_.reset();
  textureResolved_ = name.empty();
}

void Material::SetMainTexture(std::shared_ptr<Texture> texture) {
  mainTexture_ = std::move(texture);
  mainTextureName_.clear();
  textureResolved_ = true;
}

std::shared_ptr<Texture> Material::mainTexture() const {
  if (!textureResolved_ && Engine::HasInstance()) {
    // Set before the lookup, so a name that yields null is not tried again until
    // SetMainTextureName. Without an engine it stays unresolved.
    textureResolved_ = true;
    mainTexture_ = TextureLibrary::Get().GetTexture(mainTextureName_);
  }
  return mainTexture_;
}

}  // namespace engine
