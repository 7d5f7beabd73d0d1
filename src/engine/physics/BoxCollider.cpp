#include "engine/physics/BoxCollider.h"

#include "engine/core/GameObject.h"

namespace engine {

Bounds BoxCollider::worldBounds() const {
  const glm::mat4 m = transform()->localToWorldMatrix();
  Bounds b;
  b.center = glm::vec3(m * glm::vec4(center_, 1.0f));
  // Each world axis gets the absolute contributions of the three local half-axes.
  const glm::vec3 half = size_ * 0.5f;
  const glm::mat3 basis(m);
  for (int axis = 0; axis < 3; ++axis) {
    b.extents[axis] = std::abs(basis[0][axis]) * half.x + std::abs(basis[1][axis]) * half.y +
                      std::abs(basis[2][axis]) * half.z;
  }
  return b;
}

}  // namespace engine
