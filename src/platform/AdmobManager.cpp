/*
 * Runs a cycle of loading, showing and reloading over one ad object at a time. Init starts a load
 * at HIGH, a failure steps down to the next unit, a success ends the chain, and a closed video
 * starts a new one. Ad events come in through the wrappers made by Forward and ForwardRef, which
 * lock the shared guard and do nothing once its owner is null. isCachingReward marks a running
 * chain and keeps the readiness tests from starting a second.
 */
#include "platform/AdmobManager.h"

#include <utility>

#include "engine/io/Log.h"
#include "platform/AdmobID.h"
#include "platform/Loom.h"
#include "platform/RewardVideoView.h"
#include "platform/RewardedVideoAd.h"
#include "platform/RewardedVideoService.h"

namespace VorniskTools {

namespace {
constexpr const char* kTag = "AdmobManager";
using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

AdmobManager::AdmobManager() : guard_(std::make_shared<Guard>()) { guard_->owner = this; }

AdmobManager::~AdmobManager() { Detach(); }

template <class... Args>
std::function<void(Args...)> AdmobManager::Forward(void (AdmobManager::*handler)(Args...)) {
  // The wrapper holds the guard, not the manager, so it can still be called after the manager is
  // gone. Detach needs the same lock, so it waits for a handler running on another thread. The
  // lock must be recursive because handlers call RequestRewardedAd, which locks again.
  return [guard = guard_, handler](Args... args) {
    Lock lock(guard->lock);
    if (guard->owner) (guard->owner->*handler)(args...);
  };
}

template <class... Args>
std::function<void(Args...)> AdmobManager::ForwardRef(void (AdmobManager::*handler)(const Args&...)) {
  // The wrapper takes its arguments by value and the handler sees references to those copies,
  // valid only until the handler returns.
  return [guard = guard_, handler](Args... args) {
    Lock lock(guard->lock);
    if (guard->owner) (guard->owner->*handler)(args...);
  };
}

// Runs from both Release and the destructor; a second pass finds everything already empty and
// changes nothing.
void AdmobManager::Detach() {
  std::shared_ptr<RewardedVideoService> service;
  {
    Lock lock(guard_->lock);
    // From here on, wrappers still held by ad objects find no owner and drop their events.
    guard_->owner = nullptr;
    rewardedAd.reset();
    ShowVideoRewardFun = nullptr;
    service = std::move(service_);
  }
  // Dropped outside the lock: the last owner of a network joins its thread, which may be waiting
  // for this lock in a handler.
  service.reset();
}

void AdmobManager::Init() {
  Lock lock(guard_->lock);
  if (isInit) return;
  engine::Log::Info(kTag, "AdmobManager Init");
  isInit = true;
  service_ = RewardedVideoService::Shared();
  // Videos play on screen unless the host has chosen another player.
  if (!service_->overlay()) service_->SetOverlay(std::make_shared<RewardVideoViewOverlay>());
  Loom::Initialize();
  if (!isCachingReward) {
    isCachingReward = true;
    RequestRewardedAd(RewardType::HIGH);
  }
}

void AdmobManager::Release() { Detach(); }

const std::string& AdmobManager::UnitOf(RewardType type) {
  switch (type) {
    case RewardType::HIGH:
      return AdmobID::rewardId_hi;
    case RewardType::MID:
      return AdmobID::rewardId_mid;
    case RewardType::LOW:
      break;
  }
  // Serves LOW and also a value outside the enum, so a unit is returned in every case.
  return AdmobID::rewardId_low;
}

AdRequest AdmobManager::CreateAdRequest() {
  AdRequest request;
  request.testDevices = {"SIMULATOR", AdmobID::testDeviceId};
  request.keywords = {"game"};
  request.gender = AdRequest::Gender::Unknown;
  request.birthYear = 1985;
  request.birthMonth = 1;
  request.birthDay = 1;
  request.childDirected = false;
  request.extras["color_bg"] = "9B30FF";
  return request;
}

void AdmobManager::RequestRewardedAd() {
  Lock lock(guard_->lock);
  if (isCachingReward) return;
  isCachingReward = true;
  RequestRewardedAd(RewardType::HIGH);
}

// Neither tests nor sets isCachingReward: starters set it beforehand, and the failure handler
// calls this while it is still set. A test here would stop the chain after its first unit.
void AdmobManager::RequestRewardedAd(RewardType type) {
  Lock lock(guard_->lock);
  curRewardType = type;
  if (static_cast<int>(type) > 2 || !service_) return;
  rewardedAd = service_->CreateAd(UnitOf(type));
  RewardedVideoAd::Handlers handlers;
  handlers.loaded = Forward(&AdmobManager::HandleRewardedAdLoaded);
  handlers.failedToLoad = ForwardRef<std::string>(&AdmobManager::HandleRewardedAdFailedToLoad);
  handlers.opening = Forward(&AdmobManager::HandleRewardedAdOpening);
  handlers.failedToShow = ForwardRef<std::string>(&AdmobManager::HandleRewardedAdFailedToShow);
  handlers.userEarnedReward = Forward(&AdmobManager::HandleUserEarnedReward);
  handlers.closed = Forward(&AdmobManager::HandleRewardedAdClosed);
  // The handlers go in before LoadAd, so an event raised as soon as loading begins is not missed.
  rewardedAd->SetHandlers(std::move(handlers));
  rewardedAd->LoadAd(CreateAdRequest());
}

bool AdmobManager::IsAdRewardReceive() {
  Lock lock(guard_->lock);
  if (!rewardedAd) return false;
  if (rewardedAd->IsLoaded()) return true;
  engine::Log::Info(kTag, "视频广告还未加载,尝试加载......");
  // Starting again during a chain would replace the ad object that is still loading.
  if (!isCachingReward) {
    isCachingReward = true;
    RequestRewardedAd(RewardType::HIGH);
  }
  return false;
}

bool AdmobManager::ShowRewardedAd(RewardCallback callback) {
  Lock lock(guard_->lock);
  if (!rewardedAd) return false;
  // Stored before Show, so the callback is already in place however soon the closed event arrives.
  ShowVideoRewardFun = std::move(callback);
  if (rewardedAd->IsLoaded()) {
    rewardedAd->Show();
    return true;
  }
  engine::Log::Info(kTag, "视频广告还未加载, 尝试加载。。。。");
  if (!isCachingReward) {
    isCachingReward = true;
    RequestRewardedAd(RewardType::HIGH);
  }
  return false;
}

bool AdmobManager::ShowRewardVideo(std::function<void()> onSuccess, std::function<void()> onFail) {
  // Leaving here when nothing is ready means neither function is stored for a later video.
  if (!IsAdRewardReceive()) return false;
  return ShowRewardedAd([onSuccess = std::move(onSuccess), onFail = std::move(onFail)](bool success) {
    // The network's thread: only queue.
    Loom::QueueOnMainThread(success ? onSuccess : onFail);
  });
}

void AdmobManager::HandleRewardedAdLoaded() {
  engine::Log::Info(kTag, "加载视频广告成功:" + UnitOf(curRewardType));
  // Cleared before the hook runs, so a hook that asks IsCachingReward sees the chain as finished.
  isCachingReward = false;
  if (loadRewardedAdSuccess) loadRewardedAdSuccess();
}

void AdmobManager::HandleRewardedAdFailedToLoad(const std::string& message) {
  engine::Log::Info(kTag, "加载视频广告失败: " + message);
  // If all three units fail, the first two failures request MID and then LOW with the flag still
  // set, and the third clears it.
  switch (curRewardType) {
    case RewardType::HIGH:
      RequestRewardedAd(RewardType::MID);
      break;
    case RewardType::MID:
      RequestRewardedAd(RewardType::LOW);
      break;
    case RewardType::LOW:
      // No timer: the next readiness test starts the chain again.
      isCachingReward = false;
      break;
  }
}

// Forgets the reward of the previous video. The close handler reads the flag, so it reports true
// only if a reward was earned after this opening.
void AdmobManager::HandleRewardedAdOpening() { isReward = false; }

void AdmobManager::HandleRewardedAdFailedToShow(const std::string& message) {
  // The stored callback waits for the next video that closes.
  engine::Log::Warn(kTag, "video failed to show: " + message);
}

void AdmobManager::HandleUserEarnedReward() { isReward = true; }

void AdmobManager::HandleRewardedAdClosed() {
  if (ShowVideoRewardFun) {
    // Moved out and cleared before the call, so it runs once, and a callback that stores a new one
    // through ShowRewardedAd does not have it wiped afterwards.
    RewardCallback callback = std::move(ShowVideoRewardFun);
    ShowVideoRewardFun = nullptr;
    callback(isReward);
  }
  // The shown video is used up, so the next chain begins at HIGH whichever unit supplied this one.
  isCachingReward = true;
  RequestRewardedAd(RewardType::HIGH);
}

bool AdmobManager::HasLoadedVideo() const {
  Lock lock(guard_->lock);
  return rewardedAd && rewardedAd->IsLoaded();
}

bool AdmobManager::IsCachingReward() const {
  // The lock covers only the read: the network's thread may start or end a chain before the caller
  // acts on the answer.
  Lock lock(guard_->lock);
  return isCachingReward;
}

AdmobManager::RewardType AdmobManager::CurRewardType() const {
  Lock lock(guard_->lock);
  return curRewardType;
}

bool AdmobManager::IsInit() const {
  Lock lock(guard_->lock);
  return isInit;
}

void AdmobManager::SetLoadRewardedAdSuccess(std::function<void()> callback) {
  // The exchange waits for a handler running on another thread, so the old callback is not
  // replaced in the middle of its call.
  Lock lock(guard_->lock);
  loadRewardedAdSuccess = std::move(callback);
}

}  // namespace VorniskTools
