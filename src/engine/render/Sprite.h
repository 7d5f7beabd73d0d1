#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace engine {

class Texture;

// A picture for the UI: a texture, its native size in canvas units and a nine-slice border
// (left, bottom, right, top, in pixels of the picture) for sliced images. A built-in sprite may sit
// in the sprite atlas: then `texture` is the atlas and `uvRect` (u0, v0, u1, v1, v down) its place.
struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  glm::vec2 size{0.0f};
  glm::vec4 border{0.0f};
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  glm::ivec2 pixelSize{0};  // of the picture itself
};

}  // namespace engine
