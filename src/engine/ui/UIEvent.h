#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// A list of listeners called in the order they were added. Listeners added or removed while it
// is being invoked take effect from the next invocation.
template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  int AddListener(Listener listener) {
    listeners_.emplace_back(++lastId_, std::move(listener));
    return lastId_;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void Invoke(Args... args) {
    const auto snapshot = listeners_;
    for (const auto& [id, listener] : snapshot) {
      if (listener) listener(args...);
    }
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int lastId_ = 0;
};

}  // namespace engine
