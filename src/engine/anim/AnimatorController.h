#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

// The states and trigger transitions an Animator runs. A state lasts `length` seconds; when a
// non-looping state ends it moves to `next` (if named). `sample` poses the object procedurally
// at a normalised time 0..1 of the state.
class AnimatorController {
 public:
  struct State {
    std::string name;
    float length = 1.0f;
    bool loop = false;
    std::string next;
    std::function<void(GameObject&, float normalizedTime)> sample;
  };
  struct Transition {
    std::string from;  // empty: from any state
    std::string trigger;
    std::string to;
  };

  State& AddState(std::string name, float length, bool loop = false, std::string next = {});
  void AddTransition(std::string from, std::string trigger, std::string to);
  // The first state added is the default one.
  const State* defaultState() const { return states_.empty() ? nullptr : &states_.front(); }
  const State* FindState(const std::string& name) const;
  const std::vector<Transition>& transitions() const { return transitions_; }

 private:
  std::vector<State> states_;
  std::vector<Transition> transitions_;
};

}  // namespace engine
