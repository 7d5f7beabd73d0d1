#pragma once
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

// The "avatar changed" action panels subscribe to. A subscription is bound to its panel: a
// destroyed panel is skipped and dropped.
class AvatarRefresh {
 public:
  void Add(engine::Component* owner, std::function<void()> callback);
  void Remove(engine::Component* owner);
  void Invoke();
  size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    engine::Ref<engine::Component> owner;
    std::function<void()> callback;
  };
  std::vector<Entry> entries_;
};
