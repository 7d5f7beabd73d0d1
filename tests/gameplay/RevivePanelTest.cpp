/*
 * Plays runs until they are lost and checks the offer to continue, which is paid with coins or a
 * watched video, or turned down. LoseARun drains the hit points and waits 2.1 s; the offer opens
 * after 2 s, so the tests find it about 0.1 s old and reckon the countdown from there. Buttons are
 * pressed with real pointer events that take two frames, so a panel lying on top could take the
 * press.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/GameConfig.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/RevivePanel.h"
#include "gameplay/Run.h"
#include "gameplay/RunPanelsFixture.h"
#include "meta/TaskManager.h"
#include "platform/LocalAds.h"
#include "player/PlayerLocalData.h"
#include "ui/CoinShop.h"

namespace {

class RevivePanelTest : public RunPanelsFixture {
 protected:
  RevivePanel* Panel() const { return ui->GetPanel<RevivePanel>(UIType::REVIVE); }
  bool Shown(UIType type) const { return ui->IsActive(type); }
  // Progress of the daily tasks and achievements of a type, summed.
  static int TaskProgress(TaskData::TaskType type) {
    // Callers compare the sums from before and after an action, so the tasks' starting values do
    // not matter.
    int sum = 0;
    TaskManager* tasks = TaskManager::Instance();
    for (const auto* list : {&tasks->DailyTaskList, &tasks->AchiveTaskList}) {
      for (const TaskDataPtr& task : *list) sum += task->taskType == type ? task->completeValue : 0;
    }
    return sum;
  }
  // A real tap on the dimmed area above the panel's frame.
  void TapOffTheButtons() {
    engine::GameObject* area = InPanel(UIType::REVIVE, "TouchClick");
    ASSERT_NE(area, nullptr);
    const glm::vec2 at = ScreenAt(area, {0.0f, 560.0f});
    engine::EventSystem::Get().PointerDown(at);
    runner.Step();
    engine::EventSystem::Get().PointerUp(at);
    runner.Step();
  }
  // A normal run started and lost: the revive offer is up.
  RevivePanel* LoseARun(int hp = 3) {
    Play(Song("normal", hp));
    Start();
    LoseAllHitPoints();
    return Panel();
  }
};

TEST_F(RevivePanelTest, CoinReviveCostsTheCoinsRestoresTheHeartsAndTheOfferComesAgain) {
  struct Case {
    int coins;
    int left;
  };
  // The price is 120: 500 coins leave 380, and a balance of exactly the price is enough and leaves
  // 0.
  for (const Case& c : {Case{500, 380}, Case{GameConfig::reviveCoin, 0}}) {
    PlayerLocalData::SetCoin(c.coins);
    RevivePanel* panel = LoseARun();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Shown(UIType::REVIVE));
    EXPECT_EQ(panel->coinText.Get()->text(), engine::Text::FormatN0(c.coins));
    EXPECT_EQ(panel->revivecoinText.Get()->text(), "-120");
    // The give-up control stays hidden while the countdown still runs.
    EXPECT_FALSE(panel->cancelText.Get()->activeSelf());

    const int revives = TaskProgress(TaskData::TaskType::REVIVE);
    Press(UIType::REVIVE, "CoinBtnClick");
    EXPECT_EQ(PlayerLocalData::Coin(), c.left) << c.coins;
    EXPECT_GT(TaskProgress(TaskData::TaskType::REVIVE), revives) << "the revive tasks count it";
    EXPECT_EQ(game->run().HP, 3);
    EXPECT_TRUE(game->IsCanTouch);
    EXPECT_FALSE(Shown(UIType::REVIVE));
    EXPECT_TRUE(Sent("coin_revive"));

    // The next drag continues with two seconds of immunity.
    touch->BeginDragAt(0.0f);
    EXPECT_TRUE(game->IsPlay);
    EXPECT_TRUE(game->run().IsImmune);
    EXPECT_FLOAT_EQ(game->run().immuneTime, 2.0f);

    // Offline the offer does not run out: losing again brings it back with a fresh countdown.
    runner.RunFor(2.1);
    LoseAllHitPoints();
    ASSERT_TRUE(Shown(UIType::REVIVE)) << c.coins;
    // The panel object is the same one as before. Of the 2.1 s waited, 2 s pass before the offer
    // opens, so 0.1 s is gone from the countdown.
    EXPECT_NEAR(panel->reviveTime, GameConfig::reviveTime - 0.1f, 0.05f);
    TapOffTheButtons();
    // A tap beside the buttons takes a second away: 0.1 s + 1 s = 1.1 s. The wider tolerance
    // covers the tap's own two frames.
    EXPECT_NEAR(panel->reviveTime, GameConfig::reviveTime - 1.1f, 0.1f);
    // The second case starts a new run in the same scene, so the offer must not stay open over it.
    ui->HideAllPanel(false);
  }
}

TEST_F(RevivePanelTest, TheCountdownRunsOutIntoTheGiveUpControlAndGivingUpEndsInTheResults) {
  RevivePanel* panel = LoseARun();
  ASSERT_NE(panel, nullptr);
  // Shown 0.1 s ago; 2.9 s are left after two more.
  runner.RunFor(2.0);
  // 2.9 s reads as 3, not 2, while the fill keeps the exact share, 2.9 / 5 = 0.58.
  EXPECT_EQ(panel->timeText.Get()->text(), "3");
  EXPECT_NEAR(panel->fillImage.Get()->fillAmount(), 2.9f / 5.0f, 0.02f);
  EXPECT_FALSE(panel->cancelText.Get()->activeSelf());
  // Longer than the 2.9 s left, so the countdown ends within this wait.
  runner.RunFor(3.0);
  EXPECT_TRUE(panel->isTimeEnd);
  EXPECT_EQ(panel->timeText.Get()->text(), "0");
  EXPECT_FLOAT_EQ(panel->fillImage.Get()->fillAmount(), 0.0f);
  EXPECT_TRUE(panel->cancelText.Get()->activeSelf());

  // The panel waits for a choice; the run does not end by itself.
  runner.RunFor(10.0);
  EXPECT_TRUE(Shown(UIType::REVIVE));
  EXPECT_FALSE(Shown(UIType::GAMEOVER));

  Press(UIType::REVIVE, "CancelClick");
  runner.RunFor(0.5);
  EXPECT_FALSE(Shown(UIType::REVIVE));
  EXPECT_EQ(game->run().HP, 0);
  // Giving up closes the offer first; the results are up by 3.5 s after the press.
  runner.RunFor(3.0);
  EXPECT_TRUE(Shown(UIType::GAMEOVER));
}

TEST_F(RevivePanelTest, FiveTapsInTheFirstSecondEndTheCountdownAndTheButtonsStillRevive) {
  PlayerLocalData::SetCoin(300);
  RevivePanel* panel = LoseARun();
  ASSERT_NE(panel, nullptr);
  // Direct calls let no frame pass, so the taps alone count: 5 - 0.1 - 5 x 1 is already below
  // zero.
  for (int i = 0; i < 5; ++i) panel->TouchClick();
  EXPECT_LE(panel->reviveTime, 0.0f);
  // Taps lower the time but do not switch the controls; that happens in the next frame.
  EXPECT_FALSE(panel->cancelText.Get()->activeSelf());
  runner.Step();
  EXPECT_TRUE(panel->cancelText.Get()->activeSelf());
  Press(UIType::REVIVE, "CoinBtnClick");
  EXPECT_EQ(game->run().HP, 3);
  EXPECT_EQ(PlayerLocalData::Coin(), 180);
}

TEST_F(RevivePanelTest, TooFewCoinsOpenTheCoinShopAndTheRunWaitsForCoinsEarnedThere) {
  // One coin short, 119 of 120, is the closest balance that must be refused.
  PlayerLocalData::SetCoin(GameConfig::reviveCoin - 1);
  RevivePanel* panel = LoseARun();
  ASSERT_NE(panel, nullptr);
  Press(UIType::REVIVE, "CoinBtnClick");
  EXPECT_TRUE(Shown(UIType::COINSHOP));
  EXPECT_TRUE(Shown(UIType::REVIVE));
  EXPECT_EQ(PlayerLocalData::Coin(), GameConfig::reviveCoin - 1);
  EXPECT_EQ(game->run().HP, 0);
  EXPECT_FALSE(Sent("coin_revive"));

  // Coins earned in the shop show on the waiting panel at once.
  ui->GetPanel<CoinShop>(UIType::COINSHOP)->GrantVideoCoins();
  // 119 + 80 = 199 coins, which leaves 79 after the revive.
  const int earned = GameConfig::reviveCoin - 1 + GameConfig::addVideoCoin;
  EXPECT_EQ(panel->coinText.Get()->text(), engine::Text::FormatN0(earned));
  Press(UIType::COINSHOP, "CloseClick");
  // Gives the shop time to close, so that it does not lie over the button pressed next.
  runner.RunFor(0.5);
  Press(UIType::REVIVE, "CoinBtnClick");
  EXPECT_EQ(PlayerLocalData::Coin(), earned - GameConfig::reviveCoin);
  EXPECT_EQ(game->run().HP, 3);
}

TEST_F(RevivePanelTest, WithoutAReadyVideoTheVideoButtonSaysSoAndChangesNothing) {
  RevivePanel* panel = LoseARun();
  ASSERT_NE(panel, nullptr);
  Press(UIType::REVIVE, "VideoBtnClic");
  EXPECT_EQ(TipText(), "Ad is loading...");
  EXPECT_TRUE(Shown(UIType::REVIVE));
  EXPECT_EQ(game->run().HP, 0);
  runner.RunFor(2.2);
  EXPECT_EQ(TipText(), "");
}

TEST_F(RevivePanelTest, AnAdNetworkWithoutFillOffersNoVideo) {
  LocalAds ads("never");
  // The load chain fails through its three units and stops.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [&ads] { return !ads.ads()->IsCachingReward(); }));
  RevivePanel* panel = LoseARun();
  ASSERT_NE(panel, nullptr);
  Press(UIType::REVIVE, "VideoBtnClic");
  EXPECT_EQ(TipText(), "Ad is loading...");
  // The overlay lists the videos that were shown; a press without a loaded one must not open any.
  EXPECT_TRUE(ads.overlay->shown.empty());
  EXPECT_EQ(game->run().HP, 0);
}

TEST_F(RevivePanelTest, AWatchedVideoRevivesAndAClosedOneLeavesThePanelWaiting) {
  LocalAds ads;
  // The video has to be ready before the press, or the button would answer with the loading tip.
  ASSERT_TRUE(ads.WaitForVideo(runner));
  PlayerLocalData::SetCoin(0);
  RevivePanel* panel = LoseARun();
  ASSERT_NE(panel, nullptr);

  const int videos = TaskProgress(TaskData::TaskType::VIDEO);
  Press(UIType::REVIVE, "VideoBtnClic");
  ASSERT_EQ(ads.overlay->shown.size(), 1u);
  ASSERT_TRUE(ads.Watch(false));
  // The next video loads once the closed one is done with.
  ASSERT_TRUE(ads.WaitForVideo(runner));
  EXPECT_TRUE(Shown(UIType::REVIVE));
  EXPECT_EQ(game->run().HP, 0);
  EXPECT_FALSE(Sent("video_revive"));
  // A video closed early earns neither the revive nor task progress.
  EXPECT_EQ(TaskProgress(TaskData::TaskType::VIDEO), videos);

  Press(UIType::REVIVE, "VideoBtnClic");
  // The list keeps the closed video too, so the second one makes two.
  ASSERT_EQ(ads.overlay->shown.size(), 2u);
  ASSERT_TRUE(ads.Watch(true));
  // The revive may come some frames after the video ends, so step until the hearts are back.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [this] { return game->run().HP == 3; }));
  EXPECT_FALSE(Shown(UIType::REVIVE));
  EXPECT_TRUE(Sent("video_revive"));
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
  EXPECT_GT(TaskProgress(TaskData::TaskType::VIDEO), videos) ;
}

}  // namespace
