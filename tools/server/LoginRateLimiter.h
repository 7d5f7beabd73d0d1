#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace game_server {

// A token bucket per address key: `burst` logins at once, then one more every
// 60 / `perMinute` seconds. Safe to call from many threads.
class LoginRateLimiter {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds of a steady clock

  LoginRateLimiter(int burst, int perMinute, Clock clock = {});

  // 0 when a login of `key` may go ahead now (and takes it); otherwise the seconds to wait.
  int64_t Take(const std::string& key);
  size_t trackedKeys() const;

 private:
  struct Bucket {
    double tokens;
    int64_t updatedMs;
  };
  void Refill(Bucket& bucket, int64_t nowMs) const;
  // Forgets addresses whose bucket is full again: they are as new.
  void DropFullBuckets(int64_t nowMs);

  const double burst_;
  const double tokensPerMs_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  size_t pruneAt_ = 1024;
};

}  // namespace game_server
