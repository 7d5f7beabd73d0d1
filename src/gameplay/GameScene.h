#pragma once
#include <string>

namespace engine {
class SceneManager;
}

// The game scene, built in code: cameras, the note space with its hit volume and note template,
// the HUD canvas with every named element the controllers look up, and the controllers.
class GameScene {
 public:
  GameScene() = delete;
  static inline const std::string kName = "GameScene";

  // Hit volume: wide enough that the sight at the edge of its range still touches a note in the
  // next-but-one lane (judged Cool), deep enough that no note crosses it within one frame at 30
  // frames per second, so a multi-hit note is always caught inside it.
  static constexpr float kCheckWidth = 1.1f;
  static constexpr float kCheckDepth = 3.0f;
  static constexpr float kCheckFrontZ = 1.2f;  // far face; notes reach the hit line z = 1 just after
  static constexpr float kSightY = -420.0f;

  static void Register(engine::SceneManager& scenes);
  // Fills the active scene.
  static void Build();
};
