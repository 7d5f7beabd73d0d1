/*
 * Handles the end of a login attempt. A failure shows a tip and stops there; a success goes on to
 * hide the button, pay the gift once and start the sync. A flag in the key-value store records
 * that the gift was paid.
 */
#include "player/SignInReward.h"

#include <string>

#include "base/PanelHost.h"
#include "content/GameConfig.h"
#include "content/GameStrings.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "player/PlayerLocalData.h"
#include "player/SaveManager.h"

namespace {

constexpr const char* kTag = "Login";

void ShowTip(const std::string& text) {
  PanelHost::ShowTip(text, 1.5f);
}

}  // namespace

std::string SignInReward::GiftTip(int coins) { return "Got " + std::to_string(coins) + " Coins."; }

void SignInReward::Handle(bool ok, const std::function<void()>& hideButton) {
  if (!ok) {
    engine::Log::Info(kTag, "facebook 登陆失败");
    ShowTip(GameStrings::loginFail);
    return;
  }
  engine::Log::Info(kTag, "facebook 登陆成功");
  // The callback may be empty, for a caller with no button to hide.
  if (hideButton) hideButton();
  // Signing out and in again gives nothing more.
  engine::KeyValueStore& store = engine::KeyValueStore::Get();
  // Paid before the sync is requested, so that a snapshot taken for it can already hold the new
  // coins.
  if (store.GetInt(kCoinGivenKey) != 1) {
    store.SetInt(kCoinGivenKey, 1);
    PlayerLocalData::SetCoin(PlayerLocalData::Coin() + GameConfig::facebookCoin);
    ShowTip(GiftTip(GameConfig::facebookCoin));
  }
  SaveManager::Instance()->GetGameDataFromHttp();
}
