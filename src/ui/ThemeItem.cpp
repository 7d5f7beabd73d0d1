/*
 * Runs one tile of the theme panel: it draws the lock state, reacts to taps on the tile, its tick
 * and its unlock buttons, and writes the outcome to PlayerLocalData. That store holds what lasts
 * (unlock flags, ticks, video counts, coins), while IsSelect and IsCheck are the tile's own view
 * of its tick and preview. Both unlock paths here, coins and videos, store the unlock first and
 * then go through Select, so that a newly opened theme is also ticked.
 */
#include "ui/ThemeItem.h"

#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "content/GameStrings.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "meta/TaskManager.h"
#include "base/Analytics.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/ThemePanel.h"
#include "ui/UIManager.h"
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "ThemeItem";
const glm::vec4 kLockedTint(0.55f, 0.55f, 0.62f, 1.0f);

}  // namespace

// An unlisted number reads as FREE: kind 4 ends in the default branch, so the theme counts as
// unlocked with nothing stored for it.
ThemeItem::UnlockType ThemeItem::unlockType() const {
  switch (unlockKind) {
    case static_cast<int>(UnlockType::VIDEO): return UnlockType::VIDEO;
    case static_cast<int>(UnlockType::COIN): return UnlockType::COIN;
    case static_cast<int>(UnlockType::STAR): return UnlockType::STAR;
    default: return UnlockType::FREE;  // kOwnedKind and unknown kinds too
  }
}

// Ids outside the star table keep the kind and price they had, so this has to run after those were
// assigned.
void ThemeItem::ApplyStarPrice() {
  for (size_t i = 0; i < GameConfig::themeStarID.size(); ++i) {
    if (id == GameConfig::themeStarID[i]) {
      unlockKind = static_cast<int>(UnlockType::STAR);
      unlockValue = GameConfig::themeStarValue[i];
    }
  }
}

void ThemeItem::Start() { RefreshUI(); }

bool ThemeItem::IsUnlock() const {
  return unlockType() == UnlockType::FREE || PlayerLocalData::GetThemeUnlock(id);
}

bool ThemeItem::CanUse() const { return IsUnlock() && PlayerLocalData::GetSelectTheme(id); }

int ThemeItem::StarsTowardUnlock() const { return PlayerLocalData::PlayerStar() + PlayerLocalData::GetThemeStarVideo(id); }

void ThemeItem::SetShown(engine::Component* part, bool shown) {
  if (part) part->gameObject()->SetActive(shown);
}

void ThemeItem::RefreshUI() {
  if (engine::Text* text = titleText.Get()) text->SetText(title);
  // Storage wins over the field: a tick that Select flipped on a locked theme is dropped here.
  IsSelect = PlayerLocalData::GetSelectTheme(id);
  if (engine::Image* look = selectSp.Get()) look->SetSprite(IsSelect ? "btn_green" : "btn_grey");
  SetShown(selectBtn.Get(), IsUnlock());
  UnlockUI();
}

// At most one of the coin, video and star groups is on, as they share one place on the tile.
void ThemeItem::UnlockUI() {
  const bool unlocked = IsUnlock();
  const UnlockType type = unlockType();
  if (engine::Image* bg = bgImage.Get()) bg->SetColor(unlocked ? glm::vec4(1.0f) : kLockedTint);
  SetShown(coinUnlcokBtn.Get(), !unlocked && type == UnlockType::COIN);
  SetShown(videoUnlockBtn.Get(), !unlocked && type == UnlockType::VIDEO);
  if (engine::GameObject* group = starBg.Get()) group->SetActive(!unlocked && type == UnlockType::STAR);
  SetShown(selectBtn.Get(), unlocked);
  if (unlocked) return;
  if (type == UnlockType::VIDEO) {
    if (engine::Text* text = videoNumText.Get())
      text->SetText(std::to_string(PlayerLocalData::GetThemeVideoTimes(id)) + "/" + std::to_string(unlockValue));
  } else if (type == UnlockType::COIN) {
    if (engine::Text* text = coinNumText.Get()) text->SetText(std::to_string(unlockValue));
  } else if (type == UnlockType::STAR) {
    const int stars = StarsTowardUnlock();
    if (engine::Text* text = starValueText.Get()) text->SetText(std::to_string(stars) + "/" + std::to_string(unlockValue));
    // The cast keeps the division in floats, and the cap holds surplus stars at a full bar: 27 of
    // 18 gives 1.5, drawn as 1. A price of zero fills the bar without dividing.
    if (engine::Image* fill = starProgress.Get())
      fill->SetFillAmount(unlockValue > 0 ? std::min(1.0f, static_cast<float>(stars) / unlockValue) : 1.0f);
  }
}

void ThemeItem::ShowLight(bool on) {
  if (engine::GameObject* light = lightImage.Get()) light->SetActive(on);
}

void ThemeItem::BtnCheck() {
  PanelTools::PlaySound(MusicName::btn);
  if (IsCheck) return;
  // Stays set until HideOtherItemLight clears it for another tile's preview, so a second tap on
  // the previewed tile plays the sound but does not load the scene again.
  IsCheck = true;
  ThemePanel* panel = root.Get();
  if (panel) panel->HideOtherItemLight(id);
  ShowLight(true);
  UnlockUI();
  if (panel) panel->ShowUI(this);
  if (GameManager* game = GameManager::Instance()) game->LoadSceneObj(id);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::Preview, this);
}

void ThemeItem::Select() {
  PanelTools::PlaySound(MusicName::btn);
  // One theme must stay ticked. With only theme 3 stored, a tap on 3 ends here with the tip, while
  // a tap on 5 passes because its IsSelect is false.
  if (IsSelect && PlayerLocalData::GetSelectThemes().size() == 1 && PlayerLocalData::GetSelectTheme(id)) {
    UIManager::Instance()->ShowTip(GameStrings::chooseAtLeast, 1.5f);
    return;
  }
  IsSelect = !IsSelect;
  if (!IsUnlock()) {
    // A tick on a locked theme is never stored.
    engine::Log::Info(kTag, "需要解锁: " + std::to_string(id) + " " + (IsSelect ? "true" : "false"));
    return;
  }
  if (engine::Image* look = selectSp.Get()) look->SetSprite(IsSelect ? "btn_green" : "btn_grey");
  SetShown(selectBtn.Get(), true);
  PlayerLocalData::SetSelectTheme(id, IsSelect);
  if (ThemePanel* panel = root.Get()) panel->RefreshSelectText();
}

void ThemeItem::UnlockBtnClick(int type) {
  if (type == kCoinUnlock) {
    UnlockByCoins();
    return;
  }
  if (type != kVideoUnlock) {
    engine::Log::Warnf(kTag, "no unlock kind {}", type);
    return;
  }
  PanelTools::PlaySound(MusicName::btn);
  RewardedOffer::Play(this, &ThemeItem::GrantVideo, "theme" + std::to_string(id));
}

void ThemeItem::UnlockByCoins() {
  // A balance equal to the price is enough: 1000 coins buy a theme for 1000, while 800 leave
  // everything unchanged and open the coin shop.
  if (PlayerLocalData::Coin() < unlockValue) {
    UIManager::Instance()->ShowPanel(UIType::COINSHOP, true);
    UIManager::Instance()->ShowTip(GameStrings::lackofCoin, 1.5f);
    return;
  }
  PanelTools::PlaySound(MusicName::pay);
  PlayerLocalData::SetCoin(PlayerLocalData::Coin() - unlockValue);
  PlayerLocalData::SetThemeUnlock(id, true);
  Analytics::Event("coin_get_theme", std::to_string(id));
  // Select toggles, and it stores nothing for a locked theme, so it needs the unlock flag set
  // above and IsSelect forced to false to end up ticked.
  if (!PlayerLocalData::GetSelectTheme(id)) {
    IsSelect = false;
    Select();
  }
  UnlockUI();
  if (ThemePanel* panel = root.Get()) panel->RefreshCoin();
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
}

void ThemeItem::GrantVideo() {
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  // The count includes the video just finished: with a price of 5 and 4 stored, this one makes 5
  // and unlocks. Once the flag is set, further videos raise the count without granting again.
  const int watched = PlayerLocalData::GetThemeVideoTimes(id) + 1;
  PlayerLocalData::SetThemeVideoTimes(id, watched);
  Analytics::Event("theme_video", std::to_string(id));
  if (watched >= unlockValue && !PlayerLocalData::GetThemeUnlock(id)) {
    PanelTools::PlaySound(MusicName::pay);
    Analytics::Event("video_get_theme", "theme" + std::to_string(id));
    PlayerLocalData::SetThemeUnlock(id, true);
    if (!PlayerLocalData::GetSelectTheme(id)) {
      IsSelect = false;
      Select();
    }
  }
  UnlockUI();
}
