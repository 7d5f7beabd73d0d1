#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/AdRequest.h"
#include "base/Singleton.h"

class RewardedVideoAd;
class RewardedVideoService;

namespace VorniskTools {

// Keeps one rewarded video loaded, trying the three units from the most valuable down, and
// shows it. The network raises its events on its own thread: the handlers run there, under the
// manager's lock, and the callback of ShowRewardedAd is called there too. Callers queue their
// work onto the main thread (Loom), or use ShowRewardVideo, which does it for them.
class AdmobManager : public Singleton<AdmobManager> {
 public:
  enum class RewardType { HIGH = 0, MID = 1, LOW = 2 };
  using RewardCallback = std::function<void(bool success)>;

  AdmobManager();
  ~AdmobManager() override;

  void Init() override;
  void Release() override;

  // A video is ready to show; when none is, a load chain starts unless one is running.
  bool IsAdRewardReceive();
  bool IsVideoReady() { return IsAdRewardReceive(); }
  // A loaded video waits to be shown; asks nothing of the network (scripts wait on it).
  bool HasLoadedVideo() const;
  // Shows the ready video; true when showing started. `callback` gets whether the reward was
  // earned, on the network's thread, when the video closes.
  bool ShowRewardedAd(RewardCallback callback);
  // The video-button pattern's half after the readiness test: shows the video and runs
  // onSuccess (reward earned) or onFail (closed early) on the main thread. False, and nothing
  // queued, when no video is ready: the caller then shows "Ad is loading...".
  bool ShowRewardVideo(std::function<void()> onSuccess, std::function<void()> onFail = {});
  // Starts a load at HIGH unless one is running.
  void RequestRewardedAd();
  void RequestRewardedAd(RewardType type);
  static AdRequest CreateAdRequest();
  static const std::string& UnitOf(RewardType type);

  // Network event handlers (the network's thread, under the lock).
  void HandleRewardedAdLoaded();
  void HandleRewardedAdFailedToLoad(const std::string& message);
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const std::string& message);
  void HandleUserEarnedReward();
  void HandleRewardedAdClosed();

  bool IsCachingReward() const;
  RewardType CurRewardType() const;
  bool IsInit() const;
  // Called each time a video has finished loading (the network's thread); may be empty.
  void SetLoadRewardedAdSuccess(std::function<void()> callback);

 private:
  // Shared with the handlers of every ad object: they reach the manager only while it lives.
  struct Guard {
    std::recursive_mutex lock;
    AdmobManager* owner = nullptr;
  };
  template <class... Args>
  std::function<void(Args...)> Forward(void (AdmobManager::*handler)(Args...));
  template <class... Args>
  std::function<void(Args...)> ForwardRef(void (AdmobManager::*handler)(const Args&...));
  void Detach();

  std::shared_ptr<Guard> guard_;
  std::shared_ptr<RewardedVideoService> service_;
  std::shared_ptr<RewardedVideoAd> rewardedAd;
  RewardType curRewardType = RewardType::HIGH;
  bool isCachingReward = false;
  RewardCallback ShowVideoRewardFun;
  bool isReward = false;
  bool isInit = false;
  std::function<void()> loadRewardedAdSuccess;
};

}  // namespace VorniskTools
