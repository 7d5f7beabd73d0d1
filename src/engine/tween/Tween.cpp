/*
 * Builds tweens that move, scale, rotate or lead a transform along a path, or that drive a value
 * through a getter and a setter. Each factory picks a read and a write function, a component mask
 * and an end value, and passes them down to Start, which takes a slot from the current TweenSystem
 * and fills it. Nothing is read from or written to the target here; the system does that later
 * through the stored functions. All values travel as a glm::vec4, whatever their real size.
 */
#include "engine/tween/Tween.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
using tween_detail::Merge;

// The cast is valid only because OnTransform stores a Transform* in Target::object; a pointer to
// another type there would be undefined behaviour.
Transform* AsTransform(void* o) { return static_cast<Transform*>(o); }

glm::vec4 ReadPosition(void* o) { return glm::vec4(AsTransform(o)->position(), 0.0f); }
// Reads the position afresh on each write and replaces just the masked components, so a MoveX and
// a MoveY can run on one transform without undoing each other.
void WritePosition(void* o, const glm::vec4& v, uint8_t mask) {
  glm::vec4 p(AsTransform(o)->position(), 0.0f);
  Merge(p, v, mask);
  AsTransform(o)->SetPosition(glm::vec3(p));
}
glm::vec4 ReadLocalPosition(void* o) { return glm::vec4(AsTransform(o)->localPosition(), 0.0f); }
void WriteLocalPosition(void* o, const glm::vec4& v, uint8_t mask) {
  glm::vec4 p(AsTransform(o)->localPosition(), 0.0f);
  Merge(p, v, mask);
  AsTransform(o)->SetLocalPosition(glm::vec3(p));
}
glm::vec4 ReadScale(void* o) { return glm::vec4(AsTransform(o)->localScale(), 0.0f); }
void WriteScale(void* o, const glm::vec4& v, uint8_t mask) {
  glm::vec4 s(AsTransform(o)->localScale(), 0.0f);
  Merge(s, v, mask);
  AsTransform(o)->SetLocalScale(glm::vec3(s));
}
glm::vec4 ReadLocalEuler(void* o) { return glm::vec4(AsTransform(o)->localEulerAngles(), 0.0f); }
// Ignores the mask and sets all three angles at once, so a rotation tween must supply a full end
// vector, as LocalRotate does.
void WriteLocalEuler(void* o, const glm::vec4& v, uint8_t) {
  AsTransform(o)->SetLocalEulerAngles(glm::vec3(v));
}
glm::vec4 ReadEuler(void* o) { return glm::vec4(AsTransform(o)->eulerAngles(), 0.0f); }
void WriteEuler(void* o, const glm::vec4& v, uint8_t) { AsTransform(o)->SetEulerAngles(glm::vec3(v)); }

// The other components stay zero, and the mask keeps them from being written: MoveY to 5 gives (0,
// 5, 0, 0) with mask 0x2, so x and z keep their current values.
glm::vec4 AxisOffset(int axis, float value) {
  glm::vec4 v(0.0f);
  v[axis] = value;
  return v;
}
}  // namespace

Tween Tween::Start(TweenSystem::Kind kind, TweenSystem::Target target, const glm::vec4& end, float duration) {
  TweenSystem& system = TweenSystem::Get();
  uint32_t generation = 0;
  const uint32_t index = system.Create(kind, generation);
  TweenSystem::Slot& s = system.At(index);
  // Must be noted before the target is moved from on the next line, which may leave its life
  // reference empty.
  s.lifeBound = target.life.Raw() != nullptr;
  s.target = std::move(target);
  s.end = end;
  // A negative duration becomes 0.
  s.duration = std::max(0.0f, duration);
  return Tween(&system, index, generation);
}

Tween Tween::OnTransform(Transform* transform, TweenSystem::ReadFn read, TweenSystem::WriteFn write,
                         uint8_t mask, const glm::vec4& end, float duration) {
  // A null transform gives an inert handle, so chained settings on the result do nothing.
  if (!transform) return {};
  TweenSystem::Target t;
  t.id = transform;
  // The tween's life is tied to the game object, while its id is the transform, so KillTarget has
  // to be given the transform to match.
  t.life = Ref<Object>(transform->gameObject());
  t.object = transform;
  t.read = read;
  t.write = write;
  t.mask = mask;
  return Start(TweenSystem::Kind::Value, std::move(t), end, duration);
}

Tween Tween::Move(Transform* t, const glm::vec3& end, float d) {
  return OnTransform(t, ReadPosition, WritePosition, 0x7, glm::vec4(end, 0.0f), d);
}
Tween Tween::MoveX(Transform* t, float end, float d) {
  return OnTransform(t, ReadPosition, WritePosition, 0x1, AxisOffset(0, end), d);
}
Tween Tween::MoveY(Transform* t, float end, float d) {
  return OnTransform(t, ReadPosition, WritePosition, 0x2, AxisOffset(1, end), d);
}
Tween Tween::MoveZ(Transform* t, float end, float d) {
  return OnTransform(t, ReadPosition, WritePosition, 0x4, AxisOffset(2, end), d);
}
Tween Tween::LocalMove(Transform* t, const glm::vec3& end, float d) {
  return OnTransform(t, ReadLocalPosition, WriteLocalPosition, 0x7, glm::vec4(end, 0.0f), d);
}
Tween Tween::LocalMoveX(Transform* t, float end, float d) {
  return OnTransform(t, ReadLocalPosition, WriteLocalPosition, 0x1, AxisOffset(0, end), d);
}
Tween Tween::LocalMoveY(Transform* t, float end, float d) {
  return OnTransform(t, ReadLocalPosition, WriteLocalPosition, 0x2, AxisOffset(1, end), d);
}
Tween Tween::LocalMoveZ(Transform* t, float end, float d) {
  return OnTransform(t, ReadLocalPosition, WriteLocalPosition, 0x4, AxisOffset(2, end), d);
}
Tween Tween::Scale(Transform* t, const glm::vec3& end, float d) {
  return OnTransform(t, ReadScale, WriteScale, 0x7, glm::vec4(end, 0.0f), d);
}
Tween Tween::Scale(Transform* t, float end, float d) { return Scale(t, glm::vec3(end), d); }
Tween Tween::ScaleX(Transform* t, float end, float d) {
  return OnTransform(t, ReadScale, WriteScale, 0x1, AxisOffset(0, end), d);
}
Tween Tween::ScaleY(Transform* t, float end, float d) {
  return OnTransform(t, ReadScale, WriteScale, 0x2, AxisOffset(1, end), d);
}
Tween Tween::ScaleZ(Transform* t, float end, float d) {
  return OnTransform(t, ReadScale, WriteScale, 0x4, AxisOffset(2, end), d);
}
Tween Tween::LocalRotate(Transform* t, const glm::vec3& end, float d) {
  return OnTransform(t, ReadLocalEuler, WriteLocalEuler, 0x7, glm::vec4(end, 0.0f), d);
}
Tween Tween::Rotate(Transform* t, const glm::vec3& end, float d) {
  return OnTransform(t, ReadEuler, WriteEuler, 0x7, glm::vec4(end, 0.0f), d);
}

// Creates an ordinary value tween first, to reuse the target setup, then turns its slot into a
// path. The zero end value is a placeholder, as the route comes from the points.
Tween Tween::StartPath(Transform* transform, bool local, std::vector<glm::vec3> waypoints, float duration,
                       PathType type, int resolution) {
  // Also guarantees that OnTransform returns a live handle, so system_ can be used below without a
  // null check.
  if (!transform || waypoints.empty()) return {};
  Tween tween = OnTransform(transform, local ? ReadLocalPosition : ReadPosition,
                            local ? WriteLocalPosition : WritePosition, 0x7, glm::vec4(0.0f), duration);
  TweenSystem::Slot& s = tween.system_->At(tween.index_);
  s.kind = TweenSystem::Kind::Path;
  s.pathType = type;
  s.resolution = resolution;
  // Holds the waypoints alone for now; the start point goes in front once the tween starts.
  s.points.assign(waypoints.begin(), waypoints.end());
  return tween;
}

Tween Tween::Path(Transform* t, std::vector<glm::vec3> waypoints, float d, PathType type, int resolution) {
  return StartPath(t, false, std::move(waypoints), d, type, resolution);
}
Tween Tween::LocalPath(Transform* t, std::vector<glm::vec3> waypoints, float d, PathType type,
                       int resolution) {
  return StartPath(t, true, std::move(waypoints), d, type, resolution);
}

// Unlike the transform factories, this accepts a null owner: the tween then has no id to match and
// no object that ends it, so whatever the functions capture must outlive it.
Tween Tween::StartGeneric(const Object* owner, std::function<glm::vec4()> get,
                          std::function<void(const glm::vec4&)> set, const glm::vec4& end, float duration) {
  TweenSystem::Target t;
  t.id = owner;
  // Ref<Object> takes a non-const pointer; the owner is not modified here.
  if (owner) t.life = Ref<Object>(const_cast<Object*>(owner));
  Tween tween = Start(TweenSystem::Kind::Generic, std::move(t), end, duration);
  TweenSystem::Slot& s = tween.system_->At(tween.index_);
  s.genericGet = std::move(get);
  s.genericSet = std::move(set);
  return tween;
}

}  // namespace engine
