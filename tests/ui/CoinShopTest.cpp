/*
 * Opens the coin shop over a player with 1500 coins and checks the balance shown, the tip, the
 * analytics events and the refresh event sent to other screens. The fixture records the events and
 * counts the refreshes, so a test compares these after calling the shop's handlers. The video
 * tests differ in whether a LocalAds object has a video ready.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "base/Analytics.h"
#include "platform/LocalAds.h"
#include "player/PlayerLocalData.h"
#include "ui/CoinShop.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"

namespace {

// Does nothing itself; it is the component in whose name the refresh listener is registered.
class Probe : public engine::Component {};

class CoinShopTest : public ContentFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    PlayerLocalData::InitData();
    // Set before the sink and the listener exist, so nothing it may send is counted.
    PlayerLocalData::SetCoin(1500);
    ui = UIManager::Instance();
    Analytics::SetSink([this](const AnalyticsEvent& e) { events.push_back(e); });
    probe = engine::GameObject::Create("Probe")->AddComponent<Probe>();
    EventManager<MainSceneEvent>::AddListener(MainSceneEvent::RefreshCoinLife, probe,
                                              [this](engine::Component*) { ++coinRefreshes; });
    runner.Step();
  }
  // The sink holds a pointer to this fixture and must not outlive it.
  void TearDown() override { Analytics::Reset(); }
  CoinShop* Open() { return dynamic_cast<CoinShop*>(ui->ShowPanel(UIType::COINSHOP, false)); }
  // Empty also when the tip panel does not exist or is hidden.
  std::string TipText() const {
    auto* tip = ui->GetPanel<TipPanel>(UIType::TIP);
    return tip && tip->IsShown() ? tip->tipText.Get()->text() : "";
  }

  engine::HeadlessRunner runner{engine(), 60};
  UIManager* ui = nullptr;
  Probe* probe = nullptr;
  int coinRefreshes = 0;
  std::vector<AnalyticsEvent> events;
};

TEST_F(CoinShopTest, ShowingItDrawsTheBalanceAndTellsTheOthers) {
  CoinShop* shop = Open();
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->coinText.Get()->text(), "1,500");
  EXPECT_EQ(coinRefreshes, 1);
  EXPECT_EQ(ui->StackTypes(), std::vector<UIType>{UIType::COINSHOP});
  shop->CloseClick();
  // The panel stays active while it closes, so the check waits half a second.
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::COINSHOP));
  EXPECT_TRUE(ui->StackTypes().empty());
}

TEST_F(CoinShopTest, WithoutAVideoTheButtonSaysSoAndGrantsNothing) {
  CoinShop* shop = Open();
  shop->BuyClick(CoinShop::kVideoCoins);
  EXPECT_EQ(TipText(), "Ad is loading...");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "click_video_fail");
  EXPECT_EQ(events[0].label, "video_get_coin_shop");
  EXPECT_EQ(PlayerLocalData::Coin(), 1500);
}

TEST_F(CoinShopTest, AWatchedVideoGrantsEightyCoins) {
  LocalAds ads;
  ASSERT_TRUE(ads.WaitForVideo(runner));
  CoinShop* shop = Open();
  // Opening the shop has already sent one refresh, so the purchase is counted from here.
  const int refreshes = coinRefreshes;
  shop->BuyClick(CoinShop::kVideoCoins);
  ASSERT_TRUE(ads.Watch(true));
  // The reward arrives some steps after the video ends; stepping stops once the balance changes.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [] { return PlayerLocalData::Coin() != 1500; }));
  // 1500 + 80, granted once.
  EXPECT_EQ(PlayerLocalData::Coin(), 1580);
  EXPECT_EQ(shop->coinText.Get()->text(), "1,580");
  EXPECT_EQ(coinRefreshes, refreshes + 1);
  EXPECT_EQ(TipText(), "Got 80 coins.");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "video_get_coin_shop");
}

}  // namespace
