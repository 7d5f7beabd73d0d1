/*
 * Swaps the single active scene: the old one is unloaded and its listeners are told, then a new
 * Scene becomes active in the World and its registered builder fills it. LoadScene does this at
 * once, while LoadSceneAsync only queues an operation that Tick advances and later activates
 * through the same path.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/World.h"

namespace engine {

SceneManager::SceneManager(World& world) : world_(world) {}
SceneManager::~SceneManager() = default;

void SceneManager::Register(const std::string& name, Builder builder) {
  builders_[name] = std::move(builder);
}

void SceneManager::UnloadActive() {
  if (!active_) return;
  // activeScene() is already null while the objects go, yet the Scene lives on until the handlers
  // have used it.
  std::unique_ptr<Scene> old = std::move(active_);
  world_.DestroySceneObjects(old.get());
  old->loaded_ = false;
  world_.SetActiveScene(nullptr);
  // Copy: a handler may subscribe more handlers.
  const auto handlers = unloadedHandlers_;
  for (const auto& [id, handler] : handlers) handler(*old);
  const auto processHandlers = ProcessHandlers();
  for (const auto& handler : processHandlers) handler(*old);
}

std::vector<SceneManager::UnloadedHandler>& SceneManager::ProcessHandlers() {
  static std::vector<UnloadedHandler> handlers;
  return handlers;
}

void SceneManager::AddProcessSceneUnloadedListener(UnloadedHandler handler) {
  ProcessHandlers().push_back(std::move(handler));
}

Scene& SceneManager::CreateEmptyScene(const std::string& name) {
  UnloadActive();
  active_ = std::make_unique<Scene>(name, nextHandle_++);
  world_.SetActiveScene(active_.get());
  return *active_;
}

void SceneManager::Activate(const std::string& name) {
  auto it = builders_.find(name);
  // Thrown before anything is unloaded, so an unknown name leaves the current scene in place.
  if (it == builders_.end()) throw std::invalid_argument("unknown scene: " + name);
  // Copied because unload handlers or the builder itself may call Register and replace the stored
  // function.
  Builder builder = it->second;
  Scene& scene = CreateEmptyScene(name);
  builder(scene);
}

Scene& SceneManager::LoadScene(const std::string& name) {
  Activate(name);
  return *active_;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  if (!builders_.count(name)) throw std::invalid_argument("unknown scene: " + name);
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = name;
  loading_.push_back(op);
  return op;
}

int SceneManager::AddSceneUnloadedListener(UnloadedHandler handler) {
  const int id = nextListenerId_++;
  unloadedHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void SceneManager::RemoveSceneUnloadedListener(int id) {
  std::erase_if(unloadedHandlers_, [id](const auto& p) { return p.first == id; });
}

void SceneManager::Tick() {
  if (loading_.empty()) return;
  // One load at a time, in request order, as a real loader streams them.
  std::shared_ptr<AsyncOperation> op = loading_.front();
  if (op->progress_ < 0.9f) {
    // Each tick adds 0.3, and the tiny extra absorbs float rounding, so the third tick reaches 0.9
    // and the fourth can activate.
    op->progress_ = std::min(0.9f, op->progress_ + 0.9f / kLoadFrames + 1e-6f);
    return;
  }
  // A load held here also holds back the loads queued behind it.
  if (!op->allowSceneActivation) return;
  loading_.erase(loading_.begin());
  Activate(op->sceneName_);
  op->progress_ = 1.0f;
  op->done_ = true;
  if (op->completed) op->completed();
}

}  // namespace engine
