/*
 * Shows the coin balance and pays coins for a watched video. BuyClick pays nothing itself: it
 * hands GrantVideoCoins to RewardedOffer, and the balance changes there. The stored balance lives
 * in PlayerLocalData; the label is redrawn from it, and a RefreshCoinLife event tells other
 * listeners.
 */
#include "ui/CoinShop.h"

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/CollectCoinsEff.h"
#include "meta/TaskManager.h"
#include "base/Analytics.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "CoinShop";
}  // namespace

engine::GameObject* CoinShop::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/CoinShopPanel").Build<CoinShop>(parent, [](CoinShop* shop) {
    return PanelLayout::Handlers{{"BuyClick", [shop] { shop->BuyClick(kVideoCoins); }},
                                 {"CloseClick", [shop] { shop->CloseClick(); }}};
  });
  CoinShop* shop = parts.panel;
  engine::GameObject* frame = parts.frame;
  // GrantVideoCoins looks this effect up on the panel's own object and skips the animation if it
  // is absent.
  parts.root->AddComponent<CollectCoinsEff>();
  shop->coinObj = PanelLayout::ObjectAt(frame, "Balance/Coin");
  shop->coinText = PanelLayout::TextAt(frame, "Balance/CoinText");
  // The video's reward is the game's setting.
  if (engine::Text* amount = PanelLayout::TextAt(frame, "VideoOffer/Amount")) {
    amount->SetText("+" + std::to_string(GameConfig::addVideoCoin));
  }
  parts.root->SetActive(false);
  return parts.root;
}

// Posts the event as well, so other coin displays can update whenever the shop refreshes.
void CoinShop::RefreshUI() {
  RefreseCoin();
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
}

void CoinShop::RefreseCoin() {
  if (engine::Text* text = coinText.Get()) text->SetText(engine::Text::FormatN0(PlayerLocalData::Coin()));
}

void CoinShop::BuyClick(int type) {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  // An unknown offer is logged and dropped before any video starts.
  if (type != kVideoCoins) {
    engine::Log::Warnf(kTag, "no offer {}", type);
    return;
  }
  RewardedOffer::Play(this, &CoinShop::GrantVideoCoins, "video_get_coin_shop");
}

// Counts the video towards the tasks, starts the coin animation, then pays.
void CoinShop::GrantVideoCoins() {
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  Analytics::Event("video_get_coin_shop");
  if (auto* fly = gameObject()->GetComponent<CollectCoinsEff>()) fly->CollectCoinInto(transform(), coinObj.Get());
  // The new balance is stored before the label and the event, because RefreseCoin reads it back:
  // with 100 coins and a reward of 20, the label would show 120.
  PlayerLocalData::SetCoin(PlayerLocalData::Coin() + GameConfig::addVideoCoin);
  RefreseCoin();
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
  UIManager::Instance()->ShowTip("Got " + std::to_string(GameConfig::addVideoCoin) + " coins.", 1.5f);
}

void CoinShop::CloseClick() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::COINSHOP, true);
}
