#pragma once
#include <functional>

#include "engine/tween/TweenHandle.h"

namespace engine {

// A timeline of tweens, waits and callbacks that plays as one tween:
//
//   Sequence::Create()
//       .Append(Tween::Fade(mask, 1.0f, 0.3f))
//       .AppendInterval(0.2f)
//       .Append(Tween::Fade(mask, 0.0f, 0.3f))
//       .SetLoops(3);
//
// Append places a tween after everything so far; Join starts it with the last appended one;
// Insert puts it at a time of its own. A nested tween belongs to the sequence (it no longer runs
// by itself) and takes its start value when the sequence reaches it. A restarting loop first
// puts every nested tween back to its start; a yoyo loop plays the timeline backwards (callbacks
// fire both ways). The sequence plays linearly (SetEase does not apply to it), and counts loops
// set to -1 once when it is itself nested. Set a tween's delay and loops before nesting it.
// A sequence dies when the target of any tween it is running is destroyed, or with SetLink;
// one made of waits and callbacks has no target, so give it the owner of its callbacks.
class Sequence : public TweenHandle<Sequence> {
 public:
  Sequence() = default;
  static Sequence Create();
  // A sequence that dies with `link` (a component whose callbacks it runs): callbacks that use
  // `this` must not outlive it, for example across a scene load.
  static Sequence Create(const Object* link) { return Create().SetLink(link); }

  Sequence& Append(const TweenRef& tween);
  Sequence& Join(const TweenRef& tween);
  Sequence& Insert(float atSeconds, const TweenRef& tween);
  Sequence& AppendInterval(float seconds);
  // Shifts everything so far later.
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> callback);
  Sequence& InsertCallback(float atSeconds, std::function<void()> callback);

 private:
  using TweenHandle<Sequence>::TweenHandle;
  Sequence& Place(const TweenRef& tween, double at, bool isAppend);
};

}  // namespace engine
