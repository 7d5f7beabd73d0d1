/*
 * Tests boxes for overlap and ties a collider's enabled state to its registration with the physics
 * system.
 */
#include "engine/physics/Collider.h"

#include "engine/app/Engine.h"
#include "engine/physics/PhysicsSystem.h"

namespace engine {

bool Bounds::Intersects(const Bounds& other) const {
  const glm::vec3 d = glm::abs(center - other.center);
  // Half sizes 1 and 2 reach 3, so centers exactly 3 apart still touch.
  const glm::vec3 reach = extents + other.extents;
  return d.x <= reach.x && d.y <= reach.y && d.z <= reach.z;
}

void Collider::OnEnable() {
  if (Engine::HasInstance()) Engine::Get().System<PhysicsSystem>().Register(this);
}

void Collider::OnDisable() {
  if (!registered_ || !Engine::HasInstance()) return;
  if (PhysicsSystem* physics = Engine::Get().FindSystem<PhysicsSystem>()) physics->Unregister(this);
}

}  // namespace engine
