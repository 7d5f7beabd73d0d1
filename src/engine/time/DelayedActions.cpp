#include "engine/time/DelayedActions.h"

#include <algorithm>

namespace engine {

void DelayedActions::After(double seconds, std::function<void()> action, Ref<Object> owner) {
  const bool bound = owner.Raw() != nullptr;
  items_.push_back({seconds, false, bound, std::move(owner), std::move(action), nextOrder_++});
}

void DelayedActions::AfterUnscaled(double seconds, std::function<void()> action, Ref<Object> owner) {
  const bool bound = owner.Raw() != nullptr;
  items_.push_back({seconds, true, bound, std::move(owner), std::move(action), nextOrder_++});
}

void DelayedActions::Tick(double deltaTime, double unscaledDeltaTime) {
  if (items_.empty()) return;
  std::vector<Item> due;
  for (auto it = items_.begin(); it != items_.end();) {
    it->remaining -= it->unscaled ? unscaledDeltaTime : deltaTime;
    // A tiny tolerance so that 0.5 s in steps of 1/60 fires on the 30th frame, not the 31st.
    if (it->remaining <= 1e-9) {
      due.push_back(std::move(*it));
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Item& a, const Item& b) {
    return a.remaining != b.remaining ? a.remaining < b.remaining : a.order < b.order;
  });
  for (auto& item : due) {
    if (item.ownerBound && !item.owner) continue;
    item.action();
  }
}

}  // namespace engine
