/*
 * Keeps a list of owner-bound callbacks and runs them on Invoke, pruning dead owners along the
 * way.
 */
#include "player/AvatarRefresh.h"

#include <algorithm>

void AvatarRefresh::Add(engine::Component* owner, std::function<void()> callback) {
  entries_.push_back({engine::Ref<engine::Component>(owner), std::move(callback)});
}

void AvatarRefresh::Remove(engine::Component* owner) {
  std::erase_if(entries_, [owner](const Entry& e) { return !e.owner || e.owner.Is(owner); });
}

void AvatarRefresh::Invoke() {
  std::erase_if(entries_, [](const Entry& e) { return !e.owner; });
  // A callback may subscribe or unsubscribe; walk a copy.
  const std::vector<Entry> current = entries_;
  for (const Entry& e : current) {
    // Checked again because an earlier callback may have destroyed this owner; one merely removed
    // is still called this round.
    if (e.owner && e.callback) e.callback();
  }
}
