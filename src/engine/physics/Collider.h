#pragma once
#include <cstdint>
#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

// An axis-aligned box in world space.
struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};  // half the size
  glm::vec3 min() const { return center - extents; }
  glm::vec3 max() const { return center + extents; }
  // Closed intervals: boxes that only touch count as overlapping.
  bool Intersects(const Bounds& other) const;
};

// A volume that takes part in contacts. While enabled on an active object it is known to the
// PhysicsSystem, which reports trigger contacts to every component of the two objects
// (OnTriggerEnter / OnTriggerExit). Subclasses that override OnEnable/OnDisable must call these.
class Collider : public Component {
 public:
  Collider() = default;
  Collider(const Collider& other) : Component(other), isTrigger_(other.isTrigger_) {}

  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool trigger) { isTrigger_ = trigger; }

  // The world-space box that encloses the volume now.
  virtual Bounds worldBounds() const = 0;

  // Forgets the motion since the last physics step: the next step tests only where the collider
  // is then, without sweeping from where it was. Call after a teleport (parking a pooled object).
  void ResetMotion() { hasPrevious_ = false; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsSystem;
  bool isTrigger_ = false;
  // Filled by the physics system.
  uint64_t id_ = 0;
  bool registered_ = false;
  bool hasPrevious_ = false;
  glm::vec3 previousCenter_{0.0f};
};

}  // namespace engine
