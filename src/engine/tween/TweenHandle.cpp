/*
 * Forwards handle calls to TweenSystem after looking the slot up again, so a stale handle does
 * nothing.
 */
#include "engine/tween/TweenHandle.h"

namespace engine {

float TweenRef::Duration() const {
  const TweenSystem::Slot* s = Slot();
  return s ? static_cast<float>(system_->TotalDuration(*s)) : 0.0f;
}

void TweenRef::Kill(bool complete) {
  // A killed slot can still be found until it is freed, hence the extra killed test.
  if (TweenSystem::Slot* s = Slot(); s && !s->killed) system_->Kill(index_, complete);
}

void TweenRef::Complete() {
  if (TweenSystem::Slot* s = Slot(); s && !s->killed) system_->Complete(index_);
}

void TweenRef::Pause() {
  if (TweenSystem::Slot* s = Slot()) s->paused = true;
}

void TweenRef::Play() {
  if (TweenSystem::Slot* s = Slot()) s->paused = false;
}

}  // namespace engine
