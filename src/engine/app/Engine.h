#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/random/Random.h"
#include "engine/time/DelayedActions.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"

namespace engine {

class KeyValueStore;

struct EngineConfig {
  // Where the key-value store, logs and downloads live; empty keeps the store in memory.
  std::filesystem::path dataDir;
  uint64_t seed = 1;
};

// The engine context: world, scenes, clock, random generator, delayed actions, key-value store
// and the subsystems. One is current at a time; tests make a fresh one per test.
class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Get();
  static bool HasInstance();

  World& world() { return *world_; }
  SceneManager& scenes() { return *scenes_; }
  Time& time() { return time_; }
  Random& random() { return random_; }
  DelayedActions& delays() { return delays_; }
  KeyValueStore& prefs() { return *prefs_; }
  const std::filesystem::path& dataDir() const { return config_.dataDir; }

  const WallClock& wallClock() const { return *wallClock_; }
  void SetWallClock(std::shared_ptr<WallClock> clock) { wallClock_ = std::move(clock); }

  // The subsystem of type T, created on first use.
  template <class T>
  T& System() {
    for (auto& [type, system] : systems_) {
      if (type == std::type_index(typeid(T))) return static_cast<T&>(*system);
    }
    auto created = std::make_unique<T>();
    T& ref = *created;
    systems_.emplace_back(std::type_index(typeid(T)), std::move(created));
    return ref;
  }
  template <class T>
  T* FindSystem() {
    for (auto& [type, system] : systems_) {
      if (type == std::type_index(typeid(T))) return static_cast<T*>(system.get());
    }
    return nullptr;
  }

  // Runs one frame that lasts `unscaledSeconds`.
  void Frame(double unscaledSeconds);

  void SetApplicationFocus(bool focused);
  void SetApplicationPause(bool paused);
  // Sends OnApplicationQuit and asks the runner to stop after this frame.
  void Quit();
  bool quitRequested() const { return quitRequested_; }

 private:
  EngineConfig config_;
  std::unique_ptr<World> world_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<KeyValueStore> prefs_;
  std::shared_ptr<WallClock> wallClock_;
  Time time_;
  Random random_;
  DelayedActions delays_;
  std::vector<std::pair<std::type_index, std::unique_ptr<EngineSystem>>> systems_;
  bool quitRequested_ = false;
  Engine* previous_ = nullptr;
};

// Shorthands used throughout the game, as the engine's static calls.
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
void Destroy(GameObject* object);
void Destroy(Component* component);
void DontDestroyOnLoad(GameObject* object);

}  // namespace engine
