#pragma once
#include <map>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
}

// Places the run's HUD for the window's shape. Upright (and up to 4:3 wide) the HUD keeps the
// column it was built in. In a wider window its rows grow (up to twice) and spread to the screen's
// edges: the hearts in the top left corner, the stars and the pause button in the top right, the
// progress, the score and the fever gauge down the middle, so that each stays readable. Only the
// HUD moves: the sight, the lanes and the judgement effects keep their places.
class HudLayout : public engine::Cloneable<HudLayout> {
 public:
  // How much the rows grow for a screen of this width and height (1 keeps the column).
  static float RowScale(int width, int height);

  void Awake() override;
  void Update() override;

 private:
  struct Element {
    engine::Ref<engine::GameObject> object;
    glm::vec2 home{0.0f};
    glm::vec3 homeScale{1.0f};
  };
  void Remember(const std::string& path);
  void Arrange();
  // Moves the element at `path` (below the canvas) to `at`, grown by `scale`; missing ones are skipped.
  void Put(const std::string& path, glm::vec2 at, float scale);
  void PutHome(const std::string& path);
  glm::vec2 HomeOf(const std::string& path) const;

  std::map<std::string, Element> elements_;
  glm::ivec2 arrangedFor_{0};
};
