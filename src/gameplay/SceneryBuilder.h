#pragma once
#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace engine {
class GameObject;
class Material;
class Transform;
}  // namespace engine

// The procedural sceneries of the looks 2 to 7: a ground that travels with the camera (with the
// lane markings and the fog wall at the horizon), two segments "part1" and "part2" of props that
// leapfrog along the road, and the speed lines "particle/line". Palettes live in the meshes'
// vertex colours, so the driven materials are a tint: white by day, the night colour at night.
class SceneryBuilder {
 public:
  struct Look {
    engine::GameObject* root = nullptr;
    // Driven materials with their night colours.
    std::vector<std::pair<std::shared_ptr<engine::Material>, glm::vec4>> materials;
  };

  static constexpr float kSegmentLength = 60.0f;
  static constexpr float kGroundY = -0.65f;
  // Linear fog of the sceneries: clear up close, only fog colour at the horizon wall.
  static constexpr float kFogStart = 8.0f;
  static constexpr float kFogEnd = 55.0f;
  static constexpr float kFogWallZ = 54.0f;

  // Builds look `index` (2 to 7; others fall back to 2) under parent, active.
  static Look Build(int index, engine::Transform* parent);
  // Day and night sky colours (top, horizon) of a look.
  static glm::vec4 SkyTop(int index, bool night);
  static glm::vec4 SkyHorizon(int index, bool night);
};
