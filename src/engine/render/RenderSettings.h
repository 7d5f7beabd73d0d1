#pragma once
#include <glm/glm.hpp>

#include "engine/app/EngineSystem.h"

namespace engine {

// Scene-wide drawing settings: linear fog (colour reached at fogEndDistance from the camera,
// starting at fogStartDistance) and the ambient light of lit materials.
class RenderSettings : public EngineSystem {
 public:
  static RenderSettings& Get();

  bool fog = false;
  glm::vec4 fogColor{0.5f, 0.5f, 0.5f, 1.0f};
  float fogStartDistance = 0.0f;
  float fogEndDistance = 300.0f;
  glm::vec4 ambientLight{0.6f, 0.6f, 0.6f, 1.0f};
  // Direction the light travels, for lit materials.
  glm::vec3 lightDirection{0.3f, -1.0f, 0.5f};
};

}  // namespace engine
