/*
 * Keeps each node's local position, rotation and scale as the source of truth and derives world
 * values from them through the parent chain. Setters change local values and call Moved; the
 * matrices are rebuilt only when next read, guarded by worldStale_ and inverseStale_. World-space
 * setters convert into the parent's space first. Reparenting also keeps the world's root list, the
 * scene and the active state of the game object in step with the new link.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// fmod keeps the sign of its input, so -450 becomes -90 and then 270.
float WrapDegrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d;
}
}  // namespace

// The rightmost factor acts first: a vector is turned about Z, then X, then Y. QuatToEuler depends
// on this order.
glm::quat Transform::EulerToQuat(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;
}

glm::vec3 Transform::QuatToEuler(const glm::quat& q) {
  // Inverse of qy * qx * qz: read the rotation matrix of the Y-X-Z product.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // glm indexes column first, so m[2][1] is -sin(x). Rounding can push it just past 1, where asin
  // would give NaN, hence the clamp.
  const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Within about 0.8 degrees of straight up or down, cos(x) nearly vanishes and Y and Z turn about
  // the same axis. Only their combination is left, so Z is set to 0 and Y takes it all: (90, 50,
  // 20) reads back as (90, 30, 0).
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {WrapDegrees(glm::degrees(x)), WrapDegrees(glm::degrees(y)), WrapDegrees(glm::degrees(z))};
}

void Transform::MarkMoved() {
  worldStale_ = true;
  for (Transform* child : children_) child->Moved();
}

void Transform::SetLocalRotation(const glm::quat& q) {
  localRotation_ = glm::normalize(q);
  localEuler_ = QuatToEuler(localRotation_);
  Moved();
}

void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
  // Stored as given, not read back from the quaternion, so 370 stays 370 here, while
  // SetLocalRotation would store 10.
  localEuler_ = degrees;
  localRotation_ = EulerToQuat(degrees);
  Moved();
}

glm::mat4 Transform::localMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
  m *= glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

glm::mat4 Transform::localToWorldMatrix() const {
  if (worldStale_) {
    // The recursion refreshes stale ancestors on the way up, then caches at each level.
    localToWorld_ = parent_ ? parent_->localToWorldMatrix() * localMatrix() : localMatrix();
    worldStale_ = false;
    inverseStale_ = true;
  }
  return localToWorld_;
}

glm::mat4 Transform::worldToLocalMatrix() const {
  // Must come before the inverseStale_ test, because rebuilding the world matrix is what sets that
  // flag.
  const glm::mat4 world = localToWorldMatrix();
  if (inverseStale_) {
    worldToLocal_ = glm::inverse(world);
    inverseStale_ = false;
  }
  return worldToLocal_;
}

glm::vec3 Transform::position() const {
  return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition_, 1.0f))
                 : localPosition_;
}

void Transform::SetPosition(const glm::vec3& world) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
  Moved();
}

glm::quat Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const glm::quat& world) {
  // World rotation is parent * local, so the parent is undone from the left: a parent yaw of 30
  // and a wanted 90 give a local yaw of 60.
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }

// Multiplies the scales axis by axis and ignores rotation, so it is only approximate when a
// rotated child sits under a non-uniformly scaled parent.
glm::vec3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.0f));
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

// Cuts only the link between the two transforms; the root list and active state are left to
// SetParent.
void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
  Moved();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  // Taking itself or a descendant as parent would close a loop, and the walks up the parent chain
  // would never end.
  if (parent == parent_ || parent == this || (parent && parent->IsChildOf(this))) return;
  // World pose and active state are read while the old parent is still linked; afterwards they
  // could not be recovered.
  const glm::vec3 worldPos = position();
  const glm::quat worldRot = rotation();
  const glm::vec3 worldScale = lossyScale();
  const bool wasActive = gameObject_->activeInHierarchy();
  World* world = gameObject_->world();
  // Done before MoveToScene, while the object still names its old scene.
  if (!parent_ && world) world->RemoveRoot(gameObject_);
  DetachFromParent();
  parent_ = parent;
  Moved();
  if (parent_) {
    parent_->children_.push_back(this);
    gameObject_->MoveToScene(parent_->gameObject_->scene());
  } else if (world) {
    world->AddRoot(gameObject_);
  }
  // Without this step the local values stay as they are and the object takes on a new world pose.
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const glm::vec3 parentScale = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
    // Keep the sign of a mirrored parent; only a (near) zero scale is guarded.
    glm::vec3 divisor = parentScale;
    for (int i = 0; i < 3; ++i) {
      if (std::abs(divisor[i]) < 1e-6f) divisor[i] = divisor[i] < 0.0f ? -1e-6f : 1e-6f;
    }
    // A world scale of 6 under a parent scale of -2 gives -3; under 0 the divisor is 1e-6, so the
    // result stays finite.
    localScale_ = worldScale / divisor;
    Moved();
  }
  // Last, so that OnEnable and OnDisable hooks see the finished parent, scene and pose.
  gameObject_->OnHierarchyActiveChanged(wasActive);
}

// A root's index comes from the world's list for its scene. A root with no world reports 0.
int Transform::GetSiblingIndex() const {
  const std::vector<Transform*>* list = nullptr;
  std::vector<Transform*> roots;
  if (parent_) {
    list = &parent_->children_;
  } else if (World* world = gameObject_->world()) {
    for (GameObject* g : world->Roots(gameObject_->scene())) roots.push_back(&g->transform());
    list = &roots;
  }
  if (!list) return 0;
  auto it = std::find(list->begin(), list->end(), this);
  return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) {
    if (World* world = gameObject_->world()) world->SetRootIndex(gameObject_, index);
    return;
  }
  auto& list = parent_->children_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Clamped after the removal, so the index is the final place: moving A to 2 in A, B, C gives B,
  // C, A.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
}

// For a child, the huge index is clamped to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Walks one child level per path segment and takes the first child of that name without
// backtracking: if two children are called A, "A/B" looks only in the first. An empty path returns
// this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* child : current->children_) {
      if (child->gameObject_->name() == name) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Transform*>(current);
}

// A transform counts as a child of itself; a null argument gives false.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == other) return true;
  }
  return false;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

}  // namespace engine
