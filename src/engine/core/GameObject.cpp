/*
 * Carries a game object's active state down its tree and turns each change into lifecycle hooks on
 * the components. SetActive, and Transform when it reparents, hand the earlier state to
 * OnHierarchyActiveChanged, which calls ApplyActiveState only if the effective state really
 * flipped. Attach runs the same opening hooks for a component that arrives on an already active
 * object. The awoken_ and enabledCalled_ flags are shared by both paths, so neither repeats a hook
 * the other has run.
 */
#include "engine/core/GameObject.h"

#include <cassert>

#include "engine/core/World.h"

namespace engine {

GameObject::GameObject(std::string name, World* world, Scene* scene)
    : name_(std::move(name)), world_(world), scene_(scene), transform_(this) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
  World* world = World::Current();
  assert(world && "no engine world");
  return world->CreateObject(std::move(name), world->activeScene(), parent);
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
  World* world = World::Current();
  return world ? world->Find(nameOrPath, false) : nullptr;
}

GameObject* GameObject::FindIncludingInactive(std::string_view nameOrPath) {
  World* world = World::Current();
  return world ? world->Find(nameOrPath, true) : nullptr;
}

void GameObject::SetLayerRecursively(int layer) {
  layer_ = layer;
  for (Transform* child : transform_.children()) child->gameObject()->SetLayerRecursively(layer);
}

void GameObject::SetFrameHooks(Component& component, bool updates, bool lateUpdates) {
  component.updates_ = updates;
  component.lateUpdates_ = lateUpdates;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->gameObject_ = this;
  components_.push_back(std::move(component));
  if (world_) world_->Register(c);
  // On an inactive object no hook runs here; ApplyActiveState runs Awake and OnEnable at the first
  // activation.
  if (activeInHierarchy_ && !destroying_) {
    c->awoken_ = true;
    c->Awake();
    // Read after Awake, which may itself have disabled, enabled or destroyed the component.
    if (c->enabled_ && !c->destroying_ && !c->enabledCalled_) {
      c->enabledCalled_ = true;
      c->OnEnable();
    }
  }
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  const bool wasActive = activeInHierarchy_;
  activeSelf_ = active;
  OnHierarchyActiveChanged(wasActive);
}

// The caller must read wasActive before it changes the flag or the parent. Under an inactive
// parent, SetActive(true) leaves nowActive false, equal to wasActive, so no hook runs.
void GameObject::OnHierarchyActiveChanged(bool wasActive) {
  Transform* parent = transform_.parent();
  const bool nowActive = activeSelf_ && (!parent || parent->gameObject()->activeInHierarchy());
  if (nowActive != wasActive) ApplyActiveState(nowActive);
}

void GameObject::ApplyActiveState(bool active) {
  // Set before any hook runs, so a component added by a hook gets its opening hooks from Attach;
  // the fixed count then keeps this loop off it.
  activeInHierarchy_ = active;
  // Copy: a hook may add components to this object.
  const size_t count = components_.size();
  for (size_t i = 0; i < count && i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroying_) continue;
    if (active) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
      }
      // activeInHierarchy_ is tested again because Awake may have deactivated this object.
      if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy_) {
        c->enabledCalled_ = true;
        c->OnEnable();
      }
    } else if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
  // A copy, since hooks in the subtree may reparent children and change the live list.
  const std::vector<Transform*> children = transform_.children();
  for (Transform* child : children) {
    GameObject* g = child->gameObject();
    // A child switched off by its own flag stays inactive when the parent turns on, and its whole
    // subtree is skipped.
    const bool childActive = active && g->activeSelf_;
    if (childActive != g->activeInHierarchy_) g->ApplyActiveState(childActive);
  }
}

void GameObject::MoveToScene(Scene* scene) {
  scene_ = scene;
  for (Transform* child : transform_.children()) child->gameObject()->MoveToScene(scene);
}

void GameObject::SendApplicationFocus(bool focused) {
  for (auto& c : components_) {
    if (!c->destroying_) c->OnApplicationFocus(focused);
  }
  for (Transform* child : transform_.children()) child->gameObject()->SendApplicationFocus(focused);
}

void GameObject::SendApplicationPause(bool paused) {
  for (auto& c : components_) {
    if (!c->destroying_) c->OnApplicationPause(paused);
  }
  for (Transform* child : transform_.children()) child->gameObject()->SendApplicationPause(paused);
}

void GameObject::SendApplicationQuit() {
  for (auto& c : components_) {
    if (!c->destroying_) c->OnApplicationQuit();
  }
  for (Transform* child : transform_.children()) child->gameObject()->SendApplicationQuit();
}

}  // namespace engine
