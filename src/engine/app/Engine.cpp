#include "engine/app/Engine.h"

#include <cassert>

#include "engine/io/KeyValueStore.h"

namespace engine {

namespace {
Engine* g_engine = nullptr;
}

Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      wallClock_(std::make_shared<SystemWallClock>()),
      random_(config_.seed),
      previous_(g_engine) {
  g_engine = this;
  world_ = std::make_unique<World>();
  scenes_ = std::make_unique<SceneManager>(*world_);
  prefs_ = config_.dataDir.empty() ? KeyValueStore::OpenInMemory()
                                   : KeyValueStore::Open(config_.dataDir / "prefs.sqlite");
}

Engine::~Engine() {
  // Objects go first: their OnDestroy may still use systems and the store.
  world_.reset();
  systems_.clear();
  scenes_.reset();
  prefs_.reset();
  if (g_engine == this) g_engine = previous_;
}

Engine& Engine::Get() {
  assert(g_engine && "no engine");
  return *g_engine;
}

bool Engine::HasInstance() { return g_engine != nullptr; }

// The frame, in this order and nowhere else:
//   1. the clock advances (game time by the time scale)
//   2. input: pointer and key events are delivered (systems' OnInput)
//   3. Start of components that have not started, then Update
//   4. delayed actions, then tweens and other timers (systems' OnTimers)
//   5. trigger contacts begin and end (systems' OnPhysics)
//   6. LateUpdate
//   7. render (systems' OnRender)
//   8. deferred destroys, then end-of-frame work (systems' OnEndOfFrame)
//   9. background scene loads advance and activate
void Engine::Frame(double unscaledSeconds) {
  time_.BeginFrame(unscaledSeconds);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->OnInput();
  world_->RunStart();
  world_->RunUpdate();
  delays_.Tick(time_.deltaTime(), time_.unscaledDeltaTime());
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->OnTimers(time_.deltaTime(), time_.unscaledDeltaTime());
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->OnPhysics();
  world_->RunLateUpdate();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->OnRender();
  world_->FlushDestroys();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->OnEndOfFrame();
  scenes_->Tick();
}

void Engine::SetApplicationFocus(bool focused) { world_->BroadcastApplicationFocus(focused); }
void Engine::SetApplicationPause(bool paused) { world_->BroadcastApplicationPause(paused); }

void Engine::Quit() {
  if (quitRequested_) return;
  quitRequested_ = true;
  world_->BroadcastApplicationQuit();
}

GameObject* Instantiate(GameObject* original, Transform* parent) {
  return Engine::Get().world().Instantiate(original, parent);
}
void Destroy(GameObject* object) { Engine::Get().world().Destroy(object); }
void Destroy(Component* component) { Engine::Get().world().Destroy(component); }
void DontDestroyOnLoad(GameObject* object) { Engine::Get().world().DontDestroyOnLoad(object); }

}  // namespace engine
