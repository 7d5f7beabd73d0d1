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
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "CoinShop";
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);
}  // namespace

engine::GameObject* CoinShop::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<CoinShop>("CoinShopPanel", parent, {600.0f, 620.0f});
  CoinShop* shop = parts.panel;
  engine::GameObject* frame = parts.frame;

  engine::Text* title = UiFactory::Label("Title", frame, {0.0f, 250.0f}, {500.0f, 70.0f}, "Coin Shop", 48);
  title->SetFontStyle(engine::FontStyle::Bold);
  engine::Image* balance = UiFactory::Picture("Balance", frame, {0.0f, 150.0f}, {300.0f, 70.0f}, "ui_row");
  parts.root->AddComponent<CollectCoinsEff>();
  shop->coinObj = UiFactory::Picture("Coin", balance->gameObject(), {-110.0f, 0.0f}, {54.0f, 54.0f}, "ui_coin")->gameObject();
  shop->coinText = UiFactory::Label("CoinText", balance->gameObject(), {20.0f, 0.0f}, {200.0f, 56.0f}, "0", 36,
                                    glm::vec4(1.0f), engine::TextAnchor::MiddleLeft);

  engine::Image* offer = UiFactory::Picture("VideoOffer", frame, {0.0f, -90.0f}, {500.0f, 300.0f}, "ui_panel_light");
  for (int i = 0; i < 3; ++i) {
    UiFactory::Picture("Pile" + std::to_string(i), offer->gameObject(), {-40.0f + 40.0f * i, 70.0f + (i == 1 ? 20.0f : 0.0f)},
                       {90.0f, 90.0f}, "ui_coin");
  }
  UiFactory::Label("Amount", offer->gameObject(), {0.0f, -20.0f}, {300.0f, 60.0f},
                   "+" + std::to_string(GameConfig::addVideoCoin), 48, kGold)
      ->SetFontStyle(engine::FontStyle::Bold);
  UiFactory::HandlerButton("BuyClick", offer->gameObject(), {0.0f, -100.0f}, {320.0f, 86.0f}, "btn_orange",
                           "Watch a video", 32, [shop] { shop->BuyClick(kVideoCoins); });
  engine::Button* close = UiFactory::HandlerButton("CloseClick", frame, {255.0f, 265.0f}, {76.0f, 76.0f}, "btn_red",
                                                   "", 0, [shop] { shop->CloseClick(); });
  UiFactory::Picture("Icon", close->gameObject(), {0.0f, 0.0f}, {44.0f, 44.0f}, "icon_close");
  parts.root->SetActive(false);
  return parts.root;
}

void CoinShop::RefreshUI() {
  RefreseCoin();
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
}

void CoinShop::RefreseCoin() {
  if (engine::Text* text = coinText.Get()) text->SetText(engine::Text::FormatN0(PlayerLocalData::Coin()));
}

void CoinShop::BuyClick(int type) {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  if (type != kVideoCoins) {
    engine::Log::Warnf(kTag, "no offer {}", type);
    return;
  }
  RewardedOffer::Play(this, &CoinShop::GrantVideoCoins, "video_get_coin_shop");
}

void CoinShop::GrantVideoCoins() {
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  Analytics::Event("video_get_coin_shop");
  if (auto* fly = gameObject()->GetComponent<CollectCoinsEff>()) fly->CollectCoinInto(transform(), coinObj.Get());
  PlayerLocalData::SetCoin(PlayerLocalData::Coin() + GameConfig::addVideoCoin);
  RefreseCoin();
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
  UIManager::Instance()->ShowTip("Got " + std::to_string(GameConfig::addVideoCoin) + " coins.", 1.5f);
}

void CoinShop::CloseClick() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::COINSHOP, true);
}
