/*
 * Simulates an ad network with one worker thread that runs queued tasks when they fall due.
 * ScheduleLoad and Play turn requests into tasks, Post queues them under lock_, and Run executes
 * them one at a time, so ad events don't overlap. Tasks hold their ad by shared pointer, while ads
 * and playback callbacks hold the service weakly and so don't keep the network alive.
 */
#include "platform/RewardedVideoService.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/io/Log.h"
#include "platform/AutoWatchOverlay.h"
#include "platform/RewardedVideoAd.h"

namespace {
constexpr const char* kTag = "ads";

std::mutex& SharedLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<RewardedVideoService>& SharedService() {
  static std::shared_ptr<RewardedVideoService> service;
  return service;
}

// Rounds instead of cutting off, so a product just under a whole number doesn't lose a
// millisecond; 0.3 s becomes 300 ms.
std::chrono::milliseconds ToMilliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000.0)));
}
}  // namespace

// The thread starts during construction, so the members Run uses must be declared before thread_
// in the class.
RewardedVideoService::RewardedVideoService(RewardedVideoConfig config)
    : config_(std::move(config)), thread_([this] { Run(); }) {}

RewardedVideoService::~RewardedVideoService() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under lock_ so that Run can't check the flag, miss the notification and then sleep on.
    // Run doesn't start the tasks still queued.
    stopping_ = true;
  }
  wake_.notify_all();
  // Dropped by a task of its own thread: that thread ends by itself once the task returns.
  if (std::this_thread::get_id() == thread_.get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

// The lock is held while the service is built, so two first callers can't create two networks.
std::shared_ptr<RewardedVideoService> RewardedVideoService::Shared() {
  std::lock_guard<std::mutex> guard(SharedLock());
  if (!SharedService()) SharedService() = std::make_shared<RewardedVideoService>(RewardedVideoConfig::Load());
  return SharedService();
}

// After a null service is set, the next call to Shared builds a new one from the configuration.
void RewardedVideoService::SetShared(std::shared_ptr<RewardedVideoService> service) {
  std::shared_ptr<RewardedVideoService> old;
  {
    std::lock_guard<std::mutex> guard(SharedLock());
    old = std::exchange(SharedService(), std::move(service));
  }
  // The old network's thread is joined here, outside the lock, when nobody else holds it.
}

// The service must itself be owned by a shared_ptr; otherwise the ad gets an empty weak pointer
// and its loads go nowhere.
std::shared_ptr<RewardedVideoAd> RewardedVideoService::CreateAd(const std::string& unitId) {
  return std::make_shared<RewardedVideoAd>(weak_from_this(), unitId);
}

void RewardedVideoService::SetOverlay(std::shared_ptr<RewardedVideoOverlay> overlay) {
  std::lock_guard<std::mutex> guard(lock_);
  overlay_ = std::move(overlay);
}

std::shared_ptr<RewardedVideoOverlay> RewardedVideoService::overlay() const {
  std::lock_guard<std::mutex> guard(lock_);
  return overlay_;
}

int RewardedVideoService::LoadCount(const std::string& unitId) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = loads_.find(unitId);
  return it == loads_.end() ? 0 : it->second;
}

void RewardedVideoService::Post(std::function<void()> task, std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    tasks_.push_back({Clock::now() + delay, nextOrder_++, std::move(task)});
  }
  // Wakes Run even if it is waiting for a later task: a load due in 0.3 s must not wait behind a
  // slow one due in 8 s.
  wake_.notify_all();
}

void RewardedVideoService::ScheduleLoad(const std::shared_ptr<RewardedVideoAd>& ad) {
  int attempt = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted per unit, not per ad object: with FailThenSucceed attempt 1 fails, and attempt 2
    // fills even when it comes from a new ad.
    attempt = ++loads_[ad->unitId()];
  }
  const AdFill fill = config_.FillFor(ad->unitId());
  const bool filled = fill == AdFill::Always || fill == AdFill::Slow ||
                      (fill == AdFill::FailThenSucceed && attempt > 1);
  const double seconds = fill == AdFill::Slow ? config_.slowSeconds : config_.loadSeconds;
  engine::Log::Infof(kTag, "load {} (attempt {})", ad->unitId(), attempt);
  Post([ad, filled] { ad->FinishLoad(filled, filled ? "" : "No fill."); }, ToMilliseconds(seconds));
}

void RewardedVideoService::Play(const std::shared_ptr<RewardedVideoAd>& ad) {
  std::shared_ptr<RewardedVideoOverlay> shown = overlay();
  if (!shown) shown = std::make_shared<AutoWatchOverlay>();
  // Posted before Present, so even an overlay that reports at once queues its events behind the
  // opening.
  Post([ad] {
    if (auto opening = ad->CopyHandlers().opening) opening();
  });
  RewardedVideoOverlay::Playback playback;
  playback.unitId = ad->unitId();
  playback.seconds = config_.videoSeconds;
  // The overlay reports on the main thread; the events go out on the network's thread, once each.
  auto earned = std::make_shared<bool>(false);
  // The flags are shared pointers because std::function copies its captures; all copies of a
  // callback must see the same flag. The reward callback also checks closed, so a reward reported
  // after closing is dropped.
  auto closed = std::make_shared<bool>(false);
  std::weak_ptr<RewardedVideoService> network = weak_from_this();
  playback.rewardEarned = [network, ad, earned, closed] {
    if (*earned || *closed) return;
    *earned = true;
    if (auto self = network.lock()) self->Post([ad] {
      if (auto reward = ad->CopyHandlers().userEarnedReward) reward();
    });
  };
  playback.closed = [network, ad, closed] {
    if (*closed) return;
    *closed = true;
    if (auto self = network.lock()) self->Post([ad] {
      {
        // Done is set before the closed handler runs, so the handler sees the final state. The
        // lock ends with this block because CopyHandlers takes the same mutex.
        std::lock_guard<std::mutex> guard(ad->lock_);
        ad->state_ = RewardedVideoAd::State::Done;
      }
      if (auto done = ad->CopyHandlers().closed) done();
    });
  };
  shown->Present(std::move(playback));
}

// Holds lock_ except while waiting or running a task. Each wake only leads back to the top of the
// loop, so a stop, a new task, a timeout or a spurious wake are all handled by checking again.
void RewardedVideoService::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  while (!stopping_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // Tasks due at the same moment run in the order they were posted.
    auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next->due > Clock::now()) {
      // A copy: a task posted while this waits may move the list (and `next` with it).
      const auto due = next->due;
      wake_.wait_until(lock, due);
      continue;
    }
    // Moved out and erased before unlocking, since other threads may change the list while the
    // task runs. It runs unlocked because handlers may load or show ads, which leads to Post and
    // the same mutex.
    std::function<void()> run = std::move(next->run);
    tasks_.erase(next);
    lock.unlock();
    run();
    lock.lock();
  }
}
