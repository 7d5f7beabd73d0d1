#pragma once
#include <string>

namespace engine {
class SceneManager;
}

// The start-up scene, built in code: a camera, a backdrop and the start-up driver, whose loading
// screen is the download panel and whose tips are the panel manager's.
class StartupScene {
 public:
  StartupScene() = delete;
  static inline const std::string kName = "LoadScene";
  static void Register(engine::SceneManager& scenes, const std::string& nextScene);
  static void Build(const std::string& nextScene);
};
