#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"

namespace engine {

// Trigger contacts between colliders, once per frame (OnPhysics, after Update and the tweens).
//
// A pair takes part when at least one of the two is a trigger, they sit on different objects and
// their layers are not ignored. Each step sweeps every collider's box along its motion since the
// previous step, so a body that crosses a thin volume within one frame is still reported: it
// gets OnTriggerEnter and, as it is already out again, OnTriggerExit in the same step. Motions
// longer than teleportDistance() (or after Collider::ResetMotion) are not swept.
//
// Both objects' components hear every begin and end (disabled ones too, as long as the object
// is active and not being destroyed). When a collider is disabled, deactivated or destroyed,
// its contacts end at once, while both colliders are still valid. Events come in a fixed order:
// by pair, pairs ordered by the colliders' registration order.
class PhysicsSystem : public EngineSystem {
 public:
  void OnPhysics() override { Step(); }
  void Step();

  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;

  // A jump longer than this (world units per step) counts as a teleport and is not swept.
  float teleportDistance() const { return teleportDistance_; }
  void SetTeleportDistance(float distance) { teleportDistance_ = distance; }

  size_t colliderCount() const { return colliders_.size(); }
  size_t contactCount() const { return contacts_.size(); }
  bool AreTouching(const Collider* a, const Collider* b) const;

 private:
  friend class Collider;
  struct Contact {
    uint64_t first, second;  // collider ids, first < second
    Ref<Collider> a, b;      // a has id `first`
    bool announced;          // OnTriggerEnter was delivered
  };
  struct Body {
    Collider* collider;
    Bounds now;
    glm::vec3 from;              // center at the previous step (== now.center when not swept)
    float sweepMinX, sweepMaxX;  // the sweep's extent along the sort axis
    bool trigger;
  };
  struct Touch {
    uint64_t first, second;
    Collider* a;
    Collider* b;
    bool atEnd;  // still overlapping where the step ends (not only along the sweep)
  };
  // EnterExit: crossed within one step, so it begins and ends at once.
  enum class EventKind { Enter, Exit, EnterExit };
  struct Event {
    EventKind kind;
    Ref<Collider> a, b;
    uint64_t first, second;
  };

  void Register(Collider* collider);
  void Unregister(Collider* collider);
  bool Pairs(const Collider& a, const Collider& b) const;
  static bool SweptTouch(const Body& a, const Body& b);
  static void Notify(Collider& self, Collider& other, bool enter);
  static void NotifyBoth(Collider& a, Collider& b, bool enter);
  Contact* FindContact(uint64_t first, uint64_t second);

  std::vector<Ref<Collider>> colliders_;      // registration order
  std::vector<Contact> contacts_;             // sorted by (first, second)
  std::array<uint32_t, 32> ignoredLayers_{};  // bit j of entry i: layers i and j never touch
  float teleportDistance_ = 25.0f;
  uint64_t nextId_ = 1;
  bool stepping_ = false;
  // Scratch buffers kept between steps so a step allocates nothing once warmed up.
  std::vector<Body> bodies_;
  std::vector<Touch> touching_;
  std::vector<Contact> merged_;
  std::vector<uint32_t> order_;
  std::vector<Event> events_;
};

}  // namespace engine
