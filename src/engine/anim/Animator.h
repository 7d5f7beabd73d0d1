#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"

namespace engine {

// Runs an AnimatorController: SetTrigger("Start") fires the matching transition from the current
// state at the next update; a trigger with no transition stays set until one matches or it is
// reset. Time advances with the game clock times `speed`.
class Animator : public Cloneable<Animator> {
 public:
  Animator() = default;
  explicit Animator(std::shared_ptr<const AnimatorController> controller);

  void SetController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const { return triggers_.count(name) > 0; }
  // Jumps to a state at its start.
  void Play(const std::string& stateName);
  const std::string& currentState() const { return current_; }
  float normalizedTime() const;
  float speed = 1.0f;
  // Called with the new state's name whenever a state begins.
  std::function<void(const std::string&)> onStateEnter;

  void Update() override;

 private:
  void Enter(const std::string& state);
  void Sample();

  std::shared_ptr<const AnimatorController> controller_;
  std::set<std::string> triggers_;
  std::string current_;
  float time_ = 0.0f;
};

}  // namespace engine
