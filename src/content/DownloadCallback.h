#pragma once
#include <functional>
#include <utility>
#include <vector>

// A multicast callback: callers add their handlers to whatever it already holds.
template <class... Args>
class DownloadCallback {
 public:
  using Handler = std::function<void(Args...)>;

  DownloadCallback& operator+=(Handler handler) {
    if (handler) handlers_.push_back(std::move(handler));
    return *this;
  }
  explicit operator bool() const { return !handlers_.empty(); }
  void Clear() { handlers_.clear(); }

  // Handlers added while it runs are kept for the next call.
  void operator()(Args... args) const {
    const std::vector<Handler> handlers = handlers_;
    for (const Handler& handler : handlers) handler(args...);
  }

 private:
  std::vector<Handler> handlers_;
};
