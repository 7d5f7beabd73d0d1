#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/tween/TweenSystem.h"

namespace engine {

class Sequence;

// A weak handle to a tween or a sequence. A default-constructed handle, or one whose tween has
// completed or been killed, is inert: every call on it does nothing.
class TweenRef {
 public:
  TweenRef() = default;

  bool IsActive() const { return Slot() && !Slot()->killed; }
  bool IsPlaying() const { return IsActive() && !Slot()->paused; }
  // Seconds, delay included; a tween that loops forever counts one loop.
  float Duration() const;
  // Stops it where it is; with complete, jumps to the end first (callbacks and OnComplete run).
  void Kill(bool complete = false);
  // Jumps to the end and finishes.
  void Complete();
  void Pause();
  void Play();

 protected:
  friend class Sequence;
  TweenRef(TweenSystem* system, uint32_t index, uint32_t generation)
      : system_(system), index_(index), generation_(generation) {}
  TweenSystem::Slot* Slot() const { return system_ ? system_->Find(index_, generation_) : nullptr; }

  TweenSystem* system_ = nullptr;
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

// The settings every tween and sequence shares, each returning the handle for chaining.
template <class Self>
class TweenHandle : public TweenRef {
 public:
  using TweenRef::TweenRef;

  Self& SetEase(Ease ease) {
    return Set([&](auto& s) { s.ease = ease; });
  }
  // Waits this long (in the tween's own time) before starting; set it before nesting.
  Self& SetDelay(float seconds) {
    return Set([&](auto& s) { s.delay = std::max(0.0f, seconds); });
  }
  // loops = -1 repeats forever; set it before nesting.
  Self& SetLoops(int loops, LoopType type = LoopType::Restart) {
    return Set([&](auto& s) {
      s.loops = loops == 0 ? 1 : loops;
      s.loopType = type;
    });
  }
  // Runs on unscaled time, so it keeps going while the game's time scale is 0.
  Self& SetIgnoreTimeScale(bool ignore = true) {
    return Set([&](auto& s) { s.unscaled = ignore; });
  }
  // The end value is an offset from the value at the start.
  Self& SetRelative(bool relative = true) {
    return Set([&](auto& s) { s.relative = relative; });
  }
  // Dies (without completing) when this object is destroyed, besides its own target.
  Self& SetLink(const Object* object) {
    return Set([&](auto& s) {
      s.link = Ref<Object>(const_cast<Object*>(object));
      s.linkBound = object != nullptr;
    });
  }
  // What Tween::KillTarget matches (a sequence has none unless given).
  Self& SetTarget(const void* target) {
    return Set([&](auto& s) { s.target.id = target; });
  }
  Self& OnComplete(std::function<void()> action) {
    return Set([&](auto& s) { s.onComplete = std::move(action); });
  }
  // Runs after every step of the tween.
  Self& OnUpdate(std::function<void()> action) {
    return Set([&](auto& s) { s.onUpdate = std::move(action); });
  }

 protected:
  template <class F>
  Self& Set(F&& change) {
    if (TweenSystem::Slot* s = Slot()) change(*s);
    return static_cast<Self&>(*this);
  }
};

}  // namespace engine
