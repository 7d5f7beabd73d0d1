#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class World;

// Progress of a background scene load. Progress stops at 0.9 until activation is allowed.
class AsyncOperation {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;
  std::function<void()> completed;

 private:
  friend class SceneManager;
  std::string sceneName_;
  float progress_ = 0.0f;
  bool done_ = false;
};

// Scenes are built by code registered under their name. Loading a scene unloads the previous
// one (objects moved to the persistent scene stay) and then builds the new one.
class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  using UnloadedHandler = std::function<void(Scene&)>;

  explicit SceneManager(World& world);
  ~SceneManager();

  void Register(const std::string& name, Builder builder);
  bool IsRegistered(const std::string& name) const { return builders_.count(name) > 0; }

  // Builds a scene with no builder: for tests and tools that fill a scene by hand.
  Scene& CreateEmptyScene(const std::string& name);
  Scene& LoadScene(const std::string& name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  Scene* activeScene() const { return active_.get(); }

  // Called for each scene that was unloaded, after its objects were destroyed.
  int AddSceneUnloadedListener(UnloadedHandler handler);
  void RemoveSceneUnloadedListener(int id);
  // Called for scenes unloaded by any scene manager of the process, now or later: for
  // process-wide services that outlive one engine.
  static void AddProcessSceneUnloadedListener(UnloadedHandler handler);

  // Advances background loads; the engine calls it once per frame.
  void Tick();

  // Frames a background load takes to reach 0.9; long enough to show progress, short for tests.
  static constexpr int kLoadFrames = 3;

 private:
  static std::vector<UnloadedHandler>& ProcessHandlers();
  void Activate(const std::string& name);
  void UnloadActive();

  World& world_;
  std::unordered_map<std::string, Builder> builders_;
  std::unique_ptr<Scene> active_;
  std::vector<std::pair<int, UnloadedHandler>> unloadedHandlers_;
  std::vector<std::shared_ptr<AsyncOperation>> loading_;
  int nextHandle_ = 1;
  int nextListenerId_ = 1;
};

}  // namespace engine
