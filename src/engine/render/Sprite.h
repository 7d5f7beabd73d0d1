#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace engine {

class Texture;

// A picture for the UI: a texture, its native size in canvas units and a nine-slice border
// (left, bottom, right, top, in pixels of the texture) for sliced images.
struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  glm::vec2 size{0.0f};
  glm::vec4 border{0.0f};
};

}  // namespace engine
