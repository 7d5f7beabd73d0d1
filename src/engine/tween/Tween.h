#pragma once
#include <concepts>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/tween/TweenHandle.h"
#include "engine/tween/TweenSystem.h"

namespace engine {

class Transform;

// Tweens: a value driven from where it is when the tween starts to an end value over a duration,
// along an easing curve. Each factory starts a tween on the current engine and returns its
// handle, which chains the settings:
//
//   Tween::Move(transform, {0, 1, 5}, 0.8f).SetEase(Ease::OutBack).OnComplete([] { ... });
//   Tween::Fade(image, 0.0f, 0.3f).SetLoops(3, LoopType::Yoyo).SetIgnoreTimeScale();
//   Tween::To([&] { return volume; }, [&](float v) { volume = v; }, 1.0f, 2.0f);
//
// Factories: Move/MoveX/MoveY/MoveZ (world position), LocalMove/LocalMoveX/Y/Z, Scale (vector or
// uniform), ScaleX/Y/Z, LocalRotate (Euler degrees, interpolated as numbers, so 0 -> 360 turns a
// full circle), Rotate (world Euler), Path/LocalPath (through waypoints, Linear or Catmull-Rom,
// at an even speed), Fade (alpha of anything with alpha()/SetAlpha(float), else of
// color()/SetColor(glm::vec4)), Color, Fill (fillAmount()/SetFillAmount(float)), and To (any
// float or glm vector through a getter and a setter).
//
// Behaviour shared by all:
// - The start value is read when the tween starts (after its delay, or when its sequence reaches
//   it), not when it is created.
// - A tween created before the engine's timer step advances in that same frame, like a delayed
//   action: a 0.5 s tween started in Update ends on the 30th frame at 60 fps.
// - Default ease OutQuad; game time (scaled) unless SetIgnoreTimeScale().
// - A tween dies with its target: when the target object (a transform's game object) is
//   destroyed, the tween is dropped without completing. Tween::KillTarget(target) kills the tweens
//   aimed at it, including sequences that hold one.
// - Completed or killed tweens free their slot; their handles become inert.
class Tween : public TweenHandle<Tween> {
 public:
  Tween() = default;

  static Tween Move(Transform* transform, const glm::vec3& end, float duration);
  static Tween MoveX(Transform* transform, float end, float duration);
  static Tween MoveY(Transform* transform, float end, float duration);
  static Tween MoveZ(Transform* transform, float end, float duration);
  static Tween LocalMove(Transform* transform, const glm::vec3& end, float duration);
  static Tween LocalMoveX(Transform* transform, float end, float duration);
  static Tween LocalMoveY(Transform* transform, float end, float duration);
  static Tween LocalMoveZ(Transform* transform, float end, float duration);
  static Tween Scale(Transform* transform, const glm::vec3& end, float duration);
  static Tween Scale(Transform* transform, float end, float duration);
  static Tween ScaleX(Transform* transform, float end, float duration);
  static Tween ScaleY(Transform* transform, float end, float duration);
  static Tween ScaleZ(Transform* transform, float end, float duration);
  static Tween LocalRotate(Transform* transform, const glm::vec3& endDegrees, float duration);
  static Tween Rotate(Transform* transform, const glm::vec3& endDegrees, float duration);
  // Waypoints after the current position; resolution = samples per segment for the even speed.
  static Tween Path(Transform* transform, std::vector<glm::vec3> waypoints, float duration,
                    PathType type = PathType::CatmullRom, int resolution = 10);
  static Tween LocalPath(Transform* transform, std::vector<glm::vec3> waypoints, float duration,
                         PathType type = PathType::CatmullRom, int resolution = 10);

  template <class T>
  static Tween Fade(T* target, float endAlpha, float duration);
  template <class T>
  static Tween Color(T* target, const glm::vec4& end, float duration);
  template <class T>
  static Tween Fill(T* target, float endAmount, float duration);
  // Shared objects (materials): the tween holds them weakly and stops writing once they are gone.
  template <class T>
  static Tween Color(const std::shared_ptr<T>& target, const glm::vec4& end, float duration);
  template <class T>
  static Tween Fade(const std::shared_ptr<T>& target, float endAlpha, float duration);

  // Any value through a getter and a setter; the value type (float, glm::vec2/3/4) comes from
  // the end value. With `owner`, the tween dies with that object and KillTarget(owner) finds it.
  template <class Getter, class Setter, class V>
  static Tween To(Getter getter, Setter setter, const V& end, float duration);
  template <class Getter, class Setter, class V>
  static Tween To(const Object* owner, Getter getter, Setter setter, const V& end, float duration);

  static int KillTarget(const void* target, bool complete = false) {
    return TweenSystem::Get().KillTarget(target, complete);
  }
  static bool IsTweening(const void* target) { return TweenSystem::Get().IsTweening(target); }
  static void KillAll() { TweenSystem::Get().KillAll(); }

 private:
  using TweenHandle<Tween>::TweenHandle;
  static Tween Start(TweenSystem::Kind kind, TweenSystem::Target target, const glm::vec4& end,
                     float duration);
  static Tween OnTransform(Transform* transform, TweenSystem::ReadFn read, TweenSystem::WriteFn write,
                           uint8_t mask, const glm::vec4& end, float duration);
  static Tween StartPath(Transform* transform, bool local, std::vector<glm::vec3> waypoints, float duration,
                         PathType type, int resolution);
  static Tween StartGeneric(const Object* owner, std::function<glm::vec4()> get,
                            std::function<void(const glm::vec4&)> set, const glm::vec4& end, float duration);
};

namespace tween_detail {

template <class T>
concept HasAlpha = requires(T& t, float a) {
  { t.alpha() } -> std::convertible_to<float>;
  t.SetAlpha(a);
};
template <class T>
concept HasColor = requires(T& t, const glm::vec4& c) {
  { t.color() } -> std::convertible_to<glm::vec4>;
  t.SetColor(c);
};
template <class T>
concept HasFillAmount = requires(T& t, float a) {
  { t.fillAmount() } -> std::convertible_to<float>;
  t.SetFillAmount(a);
};

inline void Merge(glm::vec4& into, const glm::vec4& value, uint8_t mask) {
  for (int i = 0; i < 4; ++i) {
    if (mask & (1u << i)) into[i] = value[i];
  }
}

template <class T>
glm::vec4 ReadAlpha(void* o) {
  return glm::vec4(static_cast<T*>(o)->alpha());
}
template <class T>
void WriteAlpha(void* o, const glm::vec4& v, uint8_t) {
  static_cast<T*>(o)->SetAlpha(v.w);
}
template <class T>
glm::vec4 ReadColor(void* o) {
  return glm::vec4(static_cast<T*>(o)->color());
}
template <class T>
void WriteColor(void* o, const glm::vec4& v, uint8_t mask) {
  T* t = static_cast<T*>(o);
  glm::vec4 c = t->color();
  Merge(c, v, mask);
  t->SetColor(c);
}
template <class T>
glm::vec4 ReadFill(void* o) {
  return glm::vec4(static_cast<T*>(o)->fillAmount());
}
template <class T>
void WriteFill(void* o, const glm::vec4& v, uint8_t) {
  static_cast<T*>(o)->SetFillAmount(v.w);
}

inline glm::vec4 ToVec4(float v) { return glm::vec4(v); }
inline glm::vec4 ToVec4(const glm::vec2& v) { return glm::vec4(v, 0.0f, 0.0f); }
inline glm::vec4 ToVec4(const glm::vec3& v) { return glm::vec4(v, 0.0f); }
inline glm::vec4 ToVec4(const glm::vec4& v) { return v; }
template <class V>
V FromVec4(const glm::vec4& v) {
  if constexpr (std::is_same_v<V, float>) {
    return v.x;
  } else if constexpr (std::is_same_v<V, glm::vec2>) {
    return glm::vec2(v);
  } else if constexpr (std::is_same_v<V, glm::vec3>) {
    return glm::vec3(v);
  } else {
    static_assert(std::is_same_v<V, glm::vec4>, "tween values are float or glm::vec2/3/4");
    return v;
  }
}

template <class T>
TweenSystem::Target MakeTarget(T* target) {
  TweenSystem::Target t;
  t.id = target;
  t.object = target;
  if constexpr (std::is_base_of_v<Object, T>) t.life = Ref<Object>(static_cast<Object*>(target));
  return t;
}

}  // namespace tween_detail

template <class T>
Tween Tween::Fade(T* target, float endAlpha, float duration) {
  static_assert(tween_detail::HasAlpha<T> || tween_detail::HasColor<T>,
                "Fade needs alpha()/SetAlpha(float) or color()/SetColor(glm::vec4)");
  if (!target) return {};
  TweenSystem::Target t = tween_detail::MakeTarget(target);
  if constexpr (tween_detail::HasAlpha<T>) {
    t.read = &tween_detail::ReadAlpha<T>;
    t.write = &tween_detail::WriteAlpha<T>;
  } else {
    t.read = &tween_detail::ReadColor<T>;
    t.write = &tween_detail::WriteColor<T>;
  }
  t.mask = 0x8;
  return Start(TweenSystem::Kind::Value, t, glm::vec4(endAlpha), duration);
}

template <class T>
Tween Tween::Color(T* target, const glm::vec4& end, float duration) {
  static_assert(tween_detail::HasColor<T>, "Color needs color()/SetColor(glm::vec4)");
  if (!target) return {};
  TweenSystem::Target t = tween_detail::MakeTarget(target);
  t.read = &tween_detail::ReadColor<T>;
  t.write = &tween_detail::WriteColor<T>;
  t.mask = 0xf;
  return Start(TweenSystem::Kind::Value, t, end, duration);
}

template <class T>
Tween Tween::Fill(T* target, float endAmount, float duration) {
  static_assert(tween_detail::HasFillAmount<T>, "Fill needs fillAmount()/SetFillAmount(float)");
  if (!target) return {};
  TweenSystem::Target t = tween_detail::MakeTarget(target);
  t.read = &tween_detail::ReadFill<T>;
  t.write = &tween_detail::WriteFill<T>;
  t.mask = 0x8;
  return Start(TweenSystem::Kind::Value, t, glm::vec4(endAmount), duration);
}

template <class T>
Tween Tween::Color(const std::shared_ptr<T>& target, const glm::vec4& end, float duration) {
  static_assert(tween_detail::HasColor<T>, "Color needs color()/SetColor(glm::vec4)");
  if (!target) return {};
  std::weak_ptr<T> weak = target;
  return To(
             [weak] {
               auto t = weak.lock();
               return t ? glm::vec4(t->color()) : glm::vec4(0.0f);
             },
             [weak](const glm::vec4& c) {
               if (auto t = weak.lock()) t->SetColor(c);
             },
             end, duration)
      .SetTarget(target.get());
}

template <class T>
Tween Tween::Fade(const std::shared_ptr<T>& target, float endAlpha, float duration) {
  static_assert(tween_detail::HasColor<T>, "Fade of a shared object needs color()/SetColor(glm::vec4)");
  if (!target) return {};
  std::weak_ptr<T> weak = target;
  return To(
             [weak] {
               auto t = weak.lock();
               return t ? t->color().a : 0.0f;
             },
             [weak](float a) {
               if (auto t = weak.lock()) {
                 glm::vec4 c = t->color();
                 c.a = a;
                 t->SetColor(c);
               }
             },
             endAlpha, duration)
      .SetTarget(target.get());
}

template <class Getter, class Setter, class V>
Tween Tween::To(Getter getter, Setter setter, const V& end, float duration) {
  return To(nullptr, std::move(getter), std::move(setter), end, duration);
}

template <class Getter, class Setter, class V>
Tween Tween::To(const Object* owner, Getter getter, Setter setter, const V& end, float duration) {
  return StartGeneric(
      owner, [g = std::move(getter)]() { return tween_detail::ToVec4(static_cast<V>(g())); },
      [s = std::move(setter)](const glm::vec4& v) { s(tween_detail::FromVec4<V>(v)); },
      tween_detail::ToVec4(end), duration);
}

}  // namespace engine
