#pragma once
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;

// Position, rotation and scale of a game object relative to its parent, and the object hierarchy.
// Euler angles are in degrees and apply Z, then X, then Y.
class Transform {
 public:
  explicit Transform(GameObject* owner) : gameObject_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return gameObject_; }

  const glm::vec3& localPosition() const { return localPosition_; }
  void SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    Moved();
  }
  const glm::quat& localRotation() const { return localRotation_; }
  void SetLocalRotation(const glm::quat& q);
  const glm::vec3& localEulerAngles() const { return localEuler_; }
  void SetLocalEulerAngles(const glm::vec3& degrees);
  const glm::vec3& localScale() const { return localScale_; }
  void SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    Moved();
  }

  glm::vec3 position() const;
  void SetPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void SetRotation(const glm::quat& world);
  glm::vec3 eulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  glm::vec3 lossyScale() const;

  glm::mat4 localMatrix() const;
  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;
  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 forward() const;
  glm::vec3 right() const;
  glm::vec3 up() const;
  void Translate(const glm::vec3& delta) {
    localPosition_ += delta;
    Moved();
  }

  Transform* parent() const { return parent_; }
  // Re-parents; with worldPositionStays the object keeps its world position, rotation and scale.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const { return children_.at(static_cast<size_t>(index)); }
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Finds a descendant by a path of child names separated by "/" ("Canvas Dynamic/Score").
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* other) const;
  Transform* root();

  static glm::quat EulerToQuat(const glm::vec3& degrees);
  static glm::vec3 QuatToEuler(const glm::quat& q);

 private:
  friend class GameObject;
  friend class World;
  void DetachFromParent();
  // The cached matrices of this transform and of every descendant are out of date. A stale
  // transform's descendants are all stale, so marking stops at one that already is.
  void Moved() {
    if (!worldStale_) MarkMoved();
  }
  void MarkMoved();

  GameObject* gameObject_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localEuler_{0.0f};
  glm::vec3 localScale_{1.0f};
  // The world matrix and its inverse, computed when asked after a change (the physics, the
  // particles and the renderer ask for them many times a frame).
  mutable glm::mat4 localToWorld_{1.0f};
  mutable glm::mat4 worldToLocal_{1.0f};
  mutable bool worldStale_ = true;
  mutable bool inverseStale_ = true;
};

}  // namespace engine
