/*
 * Tries the ad service first and falls back to a tip; the grant is moved only once a manager
 * exists and reports a video, and true means ShowRewardVideo accepted it.
 */
#include "ui/RewardedOffer.h"

#include <utility>

#include "content/GameStrings.h"
#include "platform/AdmobManager.h"
#include "base/Analytics.h"
#include "ui/UIManager.h"

bool RewardedOffer::Play(std::function<void()> grant, const std::string& failLabel) {
  VorniskTools::AdmobManager* ads = VorniskTools::AdmobManager::GetInstance();
  if (ads && ads->IsAdRewardReceive() && ads->ShowRewardVideo(std::move(grant))) return true;
  if (!failLabel.empty()) Analytics::Event("click_video_fail", failLabel);
  UIManager::Instance()->ShowTip(GameStrings::adLoading, 1.5f);
  return false;
}
