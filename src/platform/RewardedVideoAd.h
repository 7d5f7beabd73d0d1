#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/AdRequest.h"

class RewardedVideoService;

// One rewarded video of the local network, for one unit: loaded once, shown once. Its events are
// raised on the network's own thread, as a real network's are.
class RewardedVideoAd : public std::enable_shared_from_this<RewardedVideoAd> {
 public:
  struct Handlers {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failedToLoad;
    std::function<void()> opening;
    std::function<void(const std::string& message)> failedToShow;
    std::function<void()> userEarnedReward;
    std::function<void()> closed;
  };
  enum class State { Idle, Loading, Loaded, Showing, Done };

  RewardedVideoAd(std::weak_ptr<RewardedVideoService> service, std::string unitId);

  const std::string& unitId() const { return unitId_; }
  // Set before loading; events already on their way use the handlers they were raised with.
  void SetHandlers(Handlers handlers);
  // Any thread.
  void LoadAd(const AdRequest& request);
  bool IsLoaded() const;
  State state() const;
  // Main thread: plays the loaded video on the network's overlay; a video not loaded raises
  // failedToShow.
  void Show();

 private:
  friend class RewardedVideoService;
  Handlers CopyHandlers() const;
  // Called on the network's thread.
  void FinishLoad(bool filled, const std::string& message);

  // A network that is gone reports nothing more.
  std::weak_ptr<RewardedVideoService> service_;
  const std::string unitId_;
  mutable std::mutex lock_;
  Handlers handlers_;
  State state_ = State::Idle;
};
