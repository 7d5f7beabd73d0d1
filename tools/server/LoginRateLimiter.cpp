/*
 * Grants or delays logins from one token bucket per key, filled lazily: no timer runs, and the
 * tokens earned since the last visit are added when a bucket is looked at.
 */
#include "LoginRateLimiter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace game_server {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Both settings are raised to at least 1, which keeps the division by tokensPerMs_ in Take away
// from zero.
LoginRateLimiter::LoginRateLimiter(int burst, int perMinute, Clock clock)
    : burst_(std::max(1, burst)),
      tokensPerMs_(std::max(1, perMinute) / 60000.0),
      clock_(clock ? std::move(clock) : Clock(SteadyMs)) {}

void LoginRateLimiter::Refill(Bucket& bucket, int64_t nowMs) const {
  // Take reads the clock before it locks, so a thread may bring a time older than the stored one;
  // without the clamp it would take tokens away.
  const int64_t elapsed = std::max<int64_t>(0, nowMs - bucket.updatedMs);
  bucket.tokens = std::min(burst_, bucket.tokens + static_cast<double>(elapsed) * tokensPerMs_);
  bucket.updatedMs = nowMs;
}

int64_t LoginRateLimiter::Take(const std::string& key) {
  const int64_t now = clock_();
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= pruneAt_) DropFullBuckets(now);
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& bucket = it->second;
  Refill(bucket, now);
  if (bucket.tokens >= 1.0) {
    bucket.tokens -= 1.0;
    return 0;
  }
  // At 10 per minute a token takes 6000 ms; with 0.75 tokens left the wait is 1500 ms, rounded up
  // to 2 s.
  const double waitMs = (1.0 - bucket.tokens) / tokensPerMs_;
  return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(waitMs / 1000.0)));
}

size_t LoginRateLimiter::trackedKeys() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

void LoginRateLimiter::DropFullBuckets(int64_t nowMs) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    Refill(it->second, nowMs);
    it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
  }
  // Only addresses that logged in within the last refill time remain; prune again when the map
  // has doubled, so the cost per login stays constant.
  pruneAt_ = std::max<size_t>(1024, buckets_.size() * 2);
}

}  // namespace game_server
