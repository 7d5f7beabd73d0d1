/*
 * Steps through the states of a shared, read-only AnimatorController. Update first looks for a
 * transition whose trigger is set, and otherwise advances the time and follows the state's next
 * link when it ends. Both ways go through Enter, which restarts the time, notifies the listener
 * and poses the object. The controller holds no playback state, so several animators can share it.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"

namespace engine {

Animator::Animator(std::shared_ptr<const AnimatorController> controller) { SetController(std::move(controller)); }

// Pending triggers are dropped with the old controller. The default state is set without Enter, so
// onStateEnter isn't called and the first pose comes with the next Update.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  triggers_.clear();
  current_.clear();
  time_ = 0.0f;
  if (controller_ && controller_->defaultState()) current_ = controller_->defaultState()->name;
}

void Animator::SetTrigger(const std::string& name) { triggers_.insert(name); }
void Animator::ResetTrigger(const std::string& name) { triggers_.erase(name); }

// A name the controller lacks is ignored, and the current state plays on.
void Animator::Play(const std::string& stateName) {
  if (controller_ && controller_->FindState(stateName)) Enter(stateName);
}

// Not wrapped for loops: 5 seconds into a looping state of 2 seconds gives 2.5. With no state or
// no length it is 1, which reads as finished.
float Animator::normalizedTime() const {
  const auto* state = controller_ ? controller_->FindState(current_) : nullptr;
  if (!state || state->length <= 0.0f) return 1.0f;
  return time_ / state->length;
}

void Animator::Enter(const std::string& state) {
  current_ = state;
  time_ = 0.0f;
  // Called once the new state is in place, so a listener sees it in currentState().
  if (onStateEnter) onStateEnter(state);
  Sample();
}

void Animator::Sample() {
  const auto* state = controller_ ? controller_->FindState(current_) : nullptr;
  if (!state || !state->sample || !gameObject()) return;
  float t = state->length > 0.0f ? time_ / state->length : 1.0f;
  // At 5 seconds of a 2-second state the ratio is 2.5: a loop samples at 0.5, a non-looping state
  // stays at 1.
  t = state->loop ? t - std::floor(t) : std::min(t, 1.0f);
  state->sample(*gameObject(), t);
}

void Animator::Update() {
  if (!controller_) return;
  // Triggers first: one transition per update, the first that matches.
  for (const auto& tr : controller_->transitions()) {
    if ((tr.from.empty() || tr.from == current_) && triggers_.count(tr.trigger)) {
      // Erased before Enter, so the same trigger set again by the listener is kept for a later
      // update.
      triggers_.erase(tr.trigger);
      Enter(tr.to);
      return;
    }
  }
  const auto* state = controller_->FindState(current_);
  if (!state) return;
  time_ += static_cast<float>(Time::Get().deltaTime()) * speed;
  // Enter restarts at zero, so time past the end isn't carried into the next state.
  if (!state->loop && time_ >= state->length && !state->next.empty()) {
    Enter(state->next);
    return;
  }
  Sample();
}

}  // namespace engine
