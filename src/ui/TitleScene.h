#pragma once
#include <string>

namespace engine {
class SceneManager;
}

// The title scene, built in code: a backdrop, the game's name, a slowly turning emblem and the
// title screen's controller with its start button.
class TitleScene {
 public:
  TitleScene() = delete;
  static inline const std::string kName = "LoginScene";
  static void Register(engine::SceneManager& scenes);
  static void Build();
};
