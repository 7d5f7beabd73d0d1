#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace engine {

class Component;

// Owns every game object of every loaded scene, runs their lifecycle hooks and carries out deferred
// destruction. One world is current per process at a time (the engine's).
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* Current();

  // The scene new objects go to when no parent is given.
  Scene* activeScene() const { return activeScene_; }
  void SetActiveScene(Scene* scene) { activeScene_ = scene; }
  // Objects moved here survive scene loads.
  Scene* persistentScene() const { return persistent_.get(); }
  void DontDestroyOnLoad(GameObject* object);

  GameObject* CreateObject(std::string name, Scene* scene, Transform* parent = nullptr);
  // Deferred to the end of the frame. Destroying a component removes only that component.
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  // Destroys at once, with OnDisable and OnDestroy, children first.
  void DestroyImmediate(GameObject* object);
  void DestroyImmediate(Component* component);
  // Destroys every object of a scene at once (scene unload).
  void DestroySceneObjects(Scene* scene);

  // Copies an object tree; components that cannot be copied are left out.
  GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);

  const std::vector<GameObject*>& Roots(Scene* scene) const;
  GameObject* Find(std::string_view nameOrPath, bool includeInactive) const;
  size_t objectCount() const { return objects_.size(); }

  // Frame steps, called by the engine loop in its fixed order.
  void RunStart();
  void RunUpdate();
  void RunLateUpdate();
  void FlushDestroys();

  void BroadcastApplicationFocus(bool focused);
  void BroadcastApplicationPause(bool paused);
  void BroadcastApplicationQuit();

 private:
  friend class GameObject;
  friend class Transform;

  void Register(Component* component);
  void AddRoot(GameObject* object);
  void RemoveRoot(GameObject* object);
  void SetRootIndex(GameObject* object, int index);
  void DestroyTree(GameObject* object);
  void RemoveComponentNow(Component* component);
  void Unregister(Component* component);
  static bool FrameHooksRun(const Component& c);
  void CloneInto(GameObject* source, Transform* parent, GameObject*& created);

  std::unique_ptr<Scene> persistent_;
  Scene* activeScene_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::unordered_map<const Scene*, std::vector<GameObject*>> roots_;
  // The components whose Update or LateUpdate the frame calls, in creation order; null where
  // destroyed until compaction.
  std::vector<Component*> updaters_;
  std::vector<Component*> lateUpdaters_;
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<GameObject>> pendingObjects_;
  std::vector<Ref<Component>> pendingComponents_;
  bool behavioursDirty_ = false;
  World* previous_ = nullptr;
};

}  // namespace engine
