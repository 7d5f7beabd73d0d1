/*
 * Tracks one video as a small state machine under a mutex, while the service, held weakly, does
 * the scheduling. LoadAd moves Idle to Loading, FinishLoad settles on Loaded or back on Idle, and
 * Show moves Loaded to Showing before handing the ad to the service. Handlers are copied under the
 * lock and called outside it, so they may call back into the ad without a deadlock.
 */
#include "platform/RewardedVideoAd.h"

#include <utility>

#include "platform/RewardedVideoService.h"

RewardedVideoAd::RewardedVideoAd(std::weak_ptr<RewardedVideoService> service, std::string unitId)
    : service_(std::move(service)), unitId_(std::move(unitId)) {}

void RewardedVideoAd::SetHandlers(Handlers handlers) {
  std::lock_guard<std::mutex> guard(lock_);
  handlers_ = std::move(handlers);
}

RewardedVideoAd::Handlers RewardedVideoAd::CopyHandlers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return handlers_;
}

void RewardedVideoAd::LoadAd(const AdRequest& /*request*/) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // An ad object is loaded once; a loaded, shown or loading one ignores further loads.
    if (state_ != State::Idle) return;
    state_ = State::Loading;
  }
  if (auto service = service_.lock()) service->ScheduleLoad(shared_from_this());
}

bool RewardedVideoAd::IsLoaded() const {
  std::lock_guard<std::mutex> guard(lock_);
  return state_ == State::Loaded;
}

RewardedVideoAd::State RewardedVideoAd::state() const {
  std::lock_guard<std::mutex> guard(lock_);
  return state_;
}

// A failed load returns to Idle, so the same object can be loaded again.
void RewardedVideoAd::FinishLoad(bool filled, const std::string& message) {
  Handlers handlers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != State::Loading) return;
    state_ = filled ? State::Loaded : State::Idle;
    handlers = handlers_;
  }
  if (filled) {
    if (handlers.loaded) handlers.loaded();
  } else if (handlers.failedToLoad) {
    handlers.failedToLoad(message);
  }
}

void RewardedVideoAd::Show() {
  bool ready = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ready = state_ == State::Loaded;
    if (ready) state_ = State::Showing;
  }
  auto service = service_.lock();
  if (!service) return;
  if (ready) {
    service->Play(shared_from_this());
    return;
  }
  // Posted rather than called here, so the failure is raised on the network's thread like the
  // other events.
  service->Post([self = shared_from_this()] {
    if (auto failed = self->CopyHandlers().failedToShow) failed("the video is not loaded");
  });
}
