#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;
class World;

// A named node of a scene: a transform, an active flag and an ordered list of components.
// Created through World (or GameObject::Create) and owned by it; never deleted directly.
class GameObject : public Object {
 public:
  GameObject(std::string name, World* world, Scene* scene);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // Creates an object in the current world's active scene, under parent when one is given.
  static GameObject* Create(std::string name, Transform* parent = nullptr);
  // Finds an active object in the loaded scenes by name, or by a path from a root ("Canvas/HP/HP1").
  static GameObject* Find(std::string_view nameOrPath);
  // Same, but inactive objects are found too.
  static GameObject* FindIncludingInactive(std::string_view nameOrPath);

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  // Sets the layer of this object and every descendant.
  void SetLayerRecursively(int layer);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const { return scene_; }
  World* world() const { return world_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool IsBeingDestroyed() const { return destroying_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    // &T::Update names Component::Update unless T or a base between overrides it.
    SetFrameHooks(*raw, !std::is_same_v<decltype(&T::Update), void (Component::*)()>,
                  !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>);
    Attach(std::move(component));
    return raw;
  }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    }
    return nullptr;
  }

  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    }
    return out;
  }

  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children()) {
      if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }

  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Reports focus changes and quit to every component of this object and its descendants.
  void SendApplicationFocus(bool focused);
  void SendApplicationPause(bool paused);
  void SendApplicationQuit();

 private:
  friend class World;
  friend class Transform;

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_.children()) {
      child->gameObject()->CollectInChildren<T>(out, includeInactive);
    }
  }

  void Attach(std::unique_ptr<Component> component);
  static void SetFrameHooks(Component& component, bool updates, bool lateUpdates);
  void OnHierarchyActiveChanged(bool wasActive);
  void ApplyActiveState(bool active);
  void MoveToScene(Scene* scene);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
  World* world_;
  Scene* scene_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
