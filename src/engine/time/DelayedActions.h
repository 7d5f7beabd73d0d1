#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

// Actions run after a delay in game time (scaled), or in unscaled time. Actions whose owner was
// destroyed are dropped instead of run.
class DelayedActions {
 public:
  // Runs `action` once `seconds` of game time have passed.
  void After(double seconds, std::function<void()> action, Ref<Object> owner = {});
  void AfterUnscaled(double seconds, std::function<void()> action, Ref<Object> owner = {});
  // Advances both kinds of delay and runs what is due, in order of due time then of request.
  void Tick(double deltaTime, double unscaledDeltaTime);
  size_t pending() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  struct Item {
    double remaining;
    bool unscaled;
    bool ownerBound;
    Ref<Object> owner;
    std::function<void()> action;
    uint64_t order;
  };
  std::vector<Item> items_;
  std::vector<Item> due_;  // kept between frames so that ticking allocates nothing once warm
  uint64_t nextOrder_ = 0;
};

}  // namespace engine
