#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/time/WallClock.h"
#include "engine/ui/Text.h"
#include "gameplay/CollectCoinsEff.h"
#include "ui/DailyPanel.h"
#include "meta/TaskManager.h"
#include "platform/LocalAds.h"
#include "ui/MenuFixture.h"
#include "ui/TipPanel.h"

namespace {

// The day's gift as the menu offers it, on an injected wall clock.
class DailyPanelTest : public MenuFixture {
 protected:
  void SetUp() override {
    engine().SetWallClock(clock);
    clock->SetLocal(2027, 1, 1, 9, 0, 0);
    WriteResource("GameData/task", R"([
      {"id": 1, "sec": "Videos {0}", "taskNum": 50, "rewardNum": 30, "isAchievement": "1", "type": 3, "rewardType": 1}
    ])");
    SetUpMenu(Songs(3));
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetCoin(50);
  }

  // A start of the menu, as after a start of the game: a new panel manager builds the menu anew.
  // The day's gift when it opened, else null.
  DailyPanel* StartMenu() {
    if (UIManager::HasInstance()) {
      engine::Destroy(UIManager::Instance()->gameObject());
      runner.Step();
    }
    manager = UIManager::Instance();
    view = dynamic_cast<MainView*>(manager->ShowPanel(UIType::MAIN, false));
    for (int i = 0; i < 30; ++i) runner.Step();  // the gift's opening animation
    auto* gift = manager->GetPanel<DailyPanel>(UIType::DAILY);
    return gift && gift->IsShown() ? gift : nullptr;
  }
  void PressIn(DailyPanel* gift, const std::string& handler) {
    engine::GameObject* button = Child(gift->gameObject(), handler);
    ASSERT_NE(button, nullptr) << handler;
    ASSERT_TRUE(button->activeInHierarchy()) << handler << " is not shown";
    Press(button);
  }
  void WaitForTheOffer() { runner.RunFor(1.1); }
  static int VideoTasks() { return TaskManager::Instance()->AchiveTaskList.front()->completeValue; }
  std::string TipText() const {
    auto* tip = manager->GetPanel<TipPanel>(UIType::TIP);
    return tip && tip->IsShown() ? tip->tipText.Get()->text() : "";
  }
  std::string MenuCoinText() const { return view->coinText.Get()->text(); }
  int FlyingCoins() const {
    int n = 0;
    for (engine::Transform* child : manager->gameObject()->transform().children()) n += child->gameObject()->name() == "coin";
    return n;
  }

  std::shared_ptr<engine::ManualWallClock> clock = std::make_shared<engine::ManualWallClock>();
  MainView* view = nullptr;
};

TEST_F(DailyPanelTest, OnceEachCalendarDayTheVideoDoublesItAndAClockSetBackGrantsNothing) {
  LocalAds ads;
  ASSERT_TRUE(ads.WaitForVideo(runner));
  enum class Answer { None, Take, Video, Close };
  struct Start {
    int month, day, hour;
    bool offered;
    Answer answer;
    int gained;
  };
  const std::vector<Start> starts = {
      {1, 1, 9, true, Answer::Take, 200},
      {1, 1, 23, false, Answer::None, 0},   // the same calendar day
      {1, 2, 0, true, Answer::Video, 400},  // just after midnight; 400, not 600
      {1, 2, 18, false, Answer::None, 0},
      {1, 3, 7, true, Answer::Close, 0},    // closed: that day's gift is given up
      {1, 3, 8, false, Answer::None, 0},
      {1, 2, 12, false, Answer::None, 0},   // the clock set back a day
      {1, 3, 20, false, Answer::None, 0},   // and forward again to the handled day
      {1, 4, 6, true, Answer::Take, 200},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE("start on " + std::to_string(s.month) + "/" + std::to_string(s.day) + " at " + std::to_string(s.hour));
    clock->SetLocal(2027, s.month, s.day, s.hour, 0, 0);
    const int coins = PlayerLocalData::Coin();
    const int videos = VideoTasks();
    DailyPanel* gift = StartMenu();
    ASSERT_EQ(gift != nullptr, s.offered);
    if (!gift) {
      EXPECT_EQ(PlayerLocalData::Coin(), coins);
      continue;
    }
    // The box opens first; the offer follows.
    EXPECT_FALSE(gift->videoBtn.Get()->activeSelf());
    EXPECT_FALSE(gift->cancelBtn.Get()->activeSelf());
    WaitForTheOffer();
    EXPECT_EQ(gift->coinText.Get()->text(), "+200");
    EXPECT_TRUE(gift->coinText.Get()->gameObject()->activeSelf());
    if (s.answer == Answer::Take) {
      PressIn(gift, "CancelClick");
    } else if (s.answer == Answer::Video) {
      PressIn(gift, "VideoBtnClic");
      ASSERT_TRUE(ads.Watch(true));
      ASSERT_TRUE(LocalAds::StepUntil(runner, [&] { return PlayerLocalData::Coin() != coins; }));
      runner.Step();
      EXPECT_EQ(VideoTasks(), videos + 1);
      ASSERT_TRUE(ads.WaitForVideo(runner));
    } else {
      PressIn(gift, "CloseClick");
    }
    EXPECT_EQ(PlayerLocalData::Coin(), coins + s.gained);
    EXPECT_EQ(TipText(), s.gained > 0 ? "Got " + std::to_string(s.gained) + " coins." : "");
    EXPECT_EQ(MenuCoinText(), engine::Text::FormatN0(coins + s.gained)) << "the menu shows the new balance";
    EXPECT_EQ(FlyingCoins(), s.gained > 0 ? CollectCoinsEff::kCoins : 0) << "coins fly into the counter";
    runner.RunFor(1.5);
    EXPECT_EQ(FlyingCoins(), 0);
    EXPECT_FALSE(gift->IsShown());
    EXPECT_FALSE(PlayerLocalData::CanShowDaily());
  }
}

TEST_F(DailyPanelTest, AGiftShownAgainOnAHandledDayGivesNothingMore) {
  LocalAds ads;
  ASSERT_TRUE(ads.WaitForVideo(runner));
  DailyPanel* gift = StartMenu();
  ASSERT_NE(gift, nullptr);
  WaitForTheOffer();
  // A video closed early gives nothing and the gift stays.
  PressIn(gift, "VideoBtnClic");
  ASSERT_TRUE(ads.Watch(false));
  ASSERT_TRUE(ads.WaitForVideo(runner));
  EXPECT_TRUE(gift->IsShown());
  EXPECT_EQ(PlayerLocalData::Coin(), 50);
  PressIn(gift, "CancelClick");
  ASSERT_EQ(PlayerLocalData::Coin(), 250);
  runner.RunFor(0.5);

  // The same panel opened again later that day: neither button pays.
  clock->SetLocal(2027, 1, 1, 22, 0, 0);
  manager->ShowPanel(UIType::DAILY, false);
  WaitForTheOffer();
  PressIn(gift, "VideoBtnClic");
  ASSERT_TRUE(ads.Watch(true));
  // The reward comes from the ad network's thread; the watched video closes the gift, unpaid.
  EXPECT_TRUE(LocalAds::StepUntil(runner, [gift] { return !gift->IsShown(); }));
  EXPECT_EQ(PlayerLocalData::Coin(), 250);
  manager->ShowPanel(UIType::DAILY, false);
  WaitForTheOffer();
  PressIn(gift, "CancelClick");
  EXPECT_EQ(PlayerLocalData::Coin(), 250);
}

TEST_F(DailyPanelTest, WithoutAReadyVideoTheVideoButtonSaysTheAdIsLoadingAndEnterTakesThePlainCoins) {
  DailyPanel* gift = StartMenu();
  ASSERT_NE(gift, nullptr);
  WaitForTheOffer();
  PressIn(gift, "VideoBtnClic");
  EXPECT_EQ(TipText(), "Ad is loading...");
  EXPECT_TRUE(gift->IsShown());
  EXPECT_EQ(PlayerLocalData::Coin(), 50);
  EXPECT_TRUE(PlayerLocalData::CanShowDaily()) << "the day is still open";
  // Enter takes the plain coins; it never gives the gift up.
  ASSERT_TRUE(manager->PressDefaultButton());
  EXPECT_EQ(PlayerLocalData::Coin(), 250);
}

}  // namespace
