#pragma once
#include <glm/glm.hpp>

#include "engine/physics/Collider.h"

namespace engine {

// A box volume in the object's local space (center and size before the transform applies).
// Rotation: the world box is the axis-aligned box that encloses the rotated box, so a rotated
// collider reports contacts a little early (conservative, never late). Exact oriented-box tests
// are not needed by anything in the game.
class BoxCollider : public Cloneable<BoxCollider, Collider> {
 public:
  const glm::vec3& center() const { return center_; }
  void SetCenter(const glm::vec3& c) { center_ = c; }
  const glm::vec3& size() const { return size_; }
  void SetSize(const glm::vec3& s) { size_ = s; }

  Bounds worldBounds() const override;

 private:
  glm::vec3 center_{0.0f};
  glm::vec3 size_{1.0f};
};

}  // namespace engine
