#pragma once
#include <memory>

#include <glm/glm.hpp>

namespace engine {
class Material;
}

// A scenery material whose colour the run drives, and its colour in the night state.
struct MaterialStruct {
  std::shared_ptr<engine::Material> material;
  glm::vec4 color{1.0f};
};
