/*
 * Builds a timeline by turning calls into child slots at time offsets or into extra duration.
 * Tweens go through Place to TweenSystem::Nest, which may refuse one; the chain then continues
 * with the sequence unchanged. Finish a sequence before nesting it, because the parent measures
 * its length at that moment.
 */
#include "engine/tween/Sequence.h"

#include <algorithm>

namespace engine {

Sequence Sequence::Create() {
  TweenSystem& system = TweenSystem::Get();
  uint32_t generation = 0;
  const uint32_t index = system.Create(TweenSystem::Kind::Sequence, generation);
  system.At(index).ease = Ease::Linear;
  return Sequence(&system, index, generation);
}

Sequence& Sequence::Place(const TweenRef& tween, double at, bool isAppend) {
  TweenSystem::Slot* s = Slot();
  if (!s || tween.system_ != system_ || !tween.Slot()) return *this;
  // Join and Insert leave lastAppendAt alone, so several Joins in a row start together.
  if (system_->Nest(index_, tween.index_, at) && isAppend) s->lastAppendAt = at;
  return *this;
}

Sequence& Sequence::Append(const TweenRef& tween) {
  TweenSystem::Slot* s = Slot();
  // After a 0.3 s tween and a 0.2 s wait, the next tween lands at 0.5.
  return s ? Place(tween, s->duration, true) : *this;
}

Sequence& Sequence::Join(const TweenRef& tween) {
  TweenSystem::Slot* s = Slot();
  return s ? Place(tween, s->lastAppendAt, false) : *this;
}

Sequence& Sequence::Insert(float atSeconds, const TweenRef& tween) {
  return Place(tween, std::max(0.0f, atSeconds), false);
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (TweenSystem::Slot* s = Slot()) s->duration += std::max(0.0f, seconds);
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  TweenSystem::Slot* s = Slot();
  if (!s || seconds <= 0.0f) return *this;
  // Offsets, length and join point must shift together, or a later Join would start too early.
  for (TweenSystem::Child& c : s->children) c.at += seconds;
  s->duration += seconds;
  s->lastAppendAt += seconds;
  return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> callback) {
  TweenSystem::Slot* s = Slot();
  if (!s) return *this;
  uint32_t generation = 0;
  const uint32_t index = system_->Create(TweenSystem::Kind::Callback, generation);
  system_->At(index).callback = std::move(callback);
  // A callback slot has no length, so one placed past the end stretches the sequence just to its
  // own time.
  system_->Nest(index_, index, std::max(0.0f, atSeconds));
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
  TweenSystem::Slot* s = Slot();
  return s ? InsertCallback(static_cast<float>(s->duration), std::move(callback)) : *this;
}

}  // namespace engine
