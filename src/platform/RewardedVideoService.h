#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/RewardedVideoConfig.h"
#include "platform/RewardedVideoOverlay.h"

class RewardedVideoAd;

// The local rewarded-video network: a stand-in for an ad SDK, with the units' fill set by a
// RewardedVideoConfig. Loads take time and report on the network's own thread; videos play on an
// overlay (main thread), and their opening, reward and closing are reported on that thread too.
class RewardedVideoService : public std::enable_shared_from_this<RewardedVideoService> {
 public:
  // Made through std::make_shared: ads and overlays hold it weakly.
  explicit RewardedVideoService(RewardedVideoConfig config = {});
  // Stops the thread; events not yet raised are dropped.
  ~RewardedVideoService();
  RewardedVideoService(const RewardedVideoService&) = delete;
  RewardedVideoService& operator=(const RewardedVideoService&) = delete;

  // The process's network, made from RewardedVideoConfig::Load() on first use.
  static std::shared_ptr<RewardedVideoService> Shared();
  // Replaces the process's network (tests, a host's flag); null makes the next Shared() load anew.
  static void SetShared(std::shared_ptr<RewardedVideoService> service);

  std::shared_ptr<RewardedVideoAd> CreateAd(const std::string& unitId);

  // Main thread. Without an overlay, videos are watched to the end by an AutoWatchOverlay.
  void SetOverlay(std::shared_ptr<RewardedVideoOverlay> overlay);
  std::shared_ptr<RewardedVideoOverlay> overlay() const;

  const RewardedVideoConfig& config() const { return config_; }
  // Loads requested so far, per unit (tests, diagnostics).
  int LoadCount(const std::string& unitId) const;
  std::thread::id threadId() const { return thread_.get_id(); }

 private:
  friend class RewardedVideoAd;
  using Clock = std::chrono::steady_clock;
  struct Task {
    Clock::time_point due;
    uint64_t order;
    std::function<void()> run;
  };

  // Runs `task` on the network's thread after `delay`; tasks due together run in posting order.
  void Post(std::function<void()> task, std::chrono::milliseconds delay = {});
  // Decides the fill of one load and when it is reported.
  void ScheduleLoad(const std::shared_ptr<RewardedVideoAd>& ad);
  void Play(const std::shared_ptr<RewardedVideoAd>& ad);
  void Run();

  const RewardedVideoConfig config_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Task> tasks_;
  uint64_t nextOrder_ = 0;
  std::map<std::string, int> loads_;
  std::shared_ptr<RewardedVideoOverlay> overlay_;
  bool stopping_ = false;
  std::thread thread_;
};
