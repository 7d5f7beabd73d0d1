#pragma once
#include <memory>

#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;
class Collider;

// A behaviour attached to a game object. The engine calls the lifecycle hooks in this order:
// Awake (once, when the object is first active), OnEnable, Start (once, before the first Update),
// Update and LateUpdate every frame while enabled and active, OnDisable, OnDestroy (once).
class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other)
      : Object(other), enabled_(other.enabled_), updates_(other.updates_), lateUpdates_(other.lateUpdates_) {}
  ~Component() override = default;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Makes a copy for Instantiate; components that cannot be copied return null and are left out
  // of the clone.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnApplicationQuit() {}

 private:
  friend class GameObject;
  friend class World;

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
  bool destroying_ = false;
  // Whether the class overrides Update or LateUpdate: the world calls only those that do, as most
  // components (a label, a picture) have neither.
  bool updates_ = true;
  bool lateUpdates_ = true;
};

// Implements Clone() by copy for components whose copy constructor is a faithful clone.
template <class Derived, class Base = Component>
class Cloneable : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace engine
