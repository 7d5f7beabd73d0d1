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
  // Split into still waiting (kept in order) and due, in one pass and without a fresh buffer.
  due_.clear();
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    item.remaining -= item.unscaled ? unscaledDeltaTime : deltaTime;
    // A tiny tolerance so that 0.5 s in steps of 1/60 fires on the 30th frame, not the 31st.
    if (item.remaining <= 1e-9) {
      due_.push_back(std::move(item));
    } else {
      if (kept != i) items_[kept] = std::move(item);
      ++kept;
    }
  }
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
  if (due_.empty()) return;
  std::sort(due_.begin(), due_.end(), [](const Item& a, const Item& b) {
    return a.remaining != b.remaining ? a.remaining < b.remaining : a.order < b.order;
  });
  // Actions may schedule more (into items_), never touch due_.
  std::vector<Item> running;
  running.swap(due_);
  for (auto& item : running) {
    if (item.ownerBound && !item.owner) continue;
    item.action();
  }
  running.clear();
  if (due_.capacity() < running.capacity()) running.swap(due_);
}

}  // namespace engine
