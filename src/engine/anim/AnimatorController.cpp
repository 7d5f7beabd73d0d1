/*
 * Builds and searches the lists of states and transitions that an Animator reads. Order matters in
 * both: the first state is the default, and the first matching transition wins.
 */
#include "engine/anim/AnimatorController.h"

namespace engine {

// The reference points into a vector, so set `sample` through it before the next AddState, which
// may move the states.
AnimatorController::State& AnimatorController::AddState(std::string name, float length, bool loop, std::string next) {
  State state;
  state.name = std::move(name);
  state.length = length;
  state.loop = loop;
  state.next = std::move(next);
  states_.push_back(std::move(state));
  return states_.back();
}

// Names aren't checked against the states. A transition from any state hides later ones with the
// same trigger.
void AnimatorController::AddTransition(std::string from, std::string trigger, std::string to) {
  transitions_.push_back({std::move(from), std::move(trigger), std::move(to)});
}

// With duplicate names the first one added is found.
const AnimatorController::State* AnimatorController::FindState(const std::string& name) const {
  for (const auto& s : states_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace engine
