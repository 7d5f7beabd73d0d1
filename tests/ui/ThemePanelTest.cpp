/*
 * Opens the theme panel on a fresh player record and checks how looks are previewed, unlocked and
 * ticked. A theme is unlocked with coins, watched videos or stars, and each of these ways also
 * ticks it. The tests go through the entries or the panel's buttons, then compare the stored
 * values with the texts, buttons and tips on screen. Analytics events are gathered in the fixture,
 * and LocalAds plays the part of the video ads. The last test checks that the look drawn for a run
 * respects the ticks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "ui/DownLoadPanel.h"
#include "content/SongData.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/random/Random.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/TaskManager.h"
#include "base/Analytics.h"
#include "platform/LocalAds.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/ThemeItem.h"
#include "ui/ThemePanel.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"

namespace {

// Carries no code of its own; the preview test registers its listener under it.
class Probe : public engine::Component {};

class ThemePanelTest : public ContentFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    PlayerLocalData::InitData();
    ui = UIManager::Instance();
    // The callback holds the fixture's address and appends to its events, so it must not outlive
    // the fixture. TearDown resets Analytics for that reason.
    Analytics::SetSink([this](const AnalyticsEvent& e) { events.push_back(e); });
    runner.Step();
    // The cast gives null if the manager returns nothing or another kind of panel, and the
    // assertion then stops the setup before panel is used.
    panel = dynamic_cast<ThemePanel*>(ui->ShowPanel(UIType::THEME_MAIN, false));
    ASSERT_NE(panel, nullptr);
    runner.Step();
  }
  void TearDown() override { Analytics::Reset(); }
  // Gives an empty string when there is no tip panel or it is not shown, so comparing with an
  // empty string checks that no tip came up.
  std::string TipText() const {
    auto* tip = ui->GetPanel<TipPanel>(UIType::TIP);
    return tip && tip->IsShown() ? tip->tipText.Get()->text() : "";
  }
  // Lets the present tip run out, so its text cannot be taken for the answer to the next action.
  void HideTip() { runner.RunFor(2.0); }
  // Looks through everything recorded since the setup. A check that an event is absent must
  // therefore come before the step that sends it.
  bool HasEvent(const std::string& name, const std::string& label) const {
    for (const AnalyticsEvent& e : events) {
      if (e.name == name && e.label == label) return true;
    }
    return false;
  }
  // Counts the video tasks in the daily and achievement lists together. One watched video should
  // move each of them by one, so this is the expected rise in VideoTaskProgress per video.
  static int VideoTaskCount() {
    int n = 0;
    TaskManager* tasks = TaskManager::Instance();
    for (const auto* list : {&tasks->DailyTaskList, &tasks->AchiveTaskList}) {
      for (const TaskDataPtr& task : *list) n += task->taskType == TaskData::TaskType::VIDEO ? 1 : 0;
    }
    return n;
  }
  // Adds up the progress of the same tasks. The sum alone means little; the test takes it before
  // and after and compares the difference.
  static int VideoTaskProgress() {
    int sum = 0;
    TaskManager* tasks = TaskManager::Instance();
    for (const auto* list : {&tasks->DailyTaskList, &tasks->AchiveTaskList}) {
      for (const TaskDataPtr& task : *list) sum += task->taskType == TaskData::TaskType::VIDEO ? task->completeValue : 0;
    }
    return sum;
  }
  ThemeItem* Item(int id) const { return panel->Item(id); }

  engine::HeadlessRunner runner{engine(), 60};
  UIManager* ui = nullptr;
  ThemePanel* panel = nullptr;
  std::vector<AnalyticsEvent> events;
};

TEST_F(ThemePanelTest, SixLooksWithTheirKindsAndTheStartingTicks) {
  ASSERT_EQ(panel->items.size(), 6u);
  std::vector<int> ids;
  for (const auto& item : panel->items) ids.push_back(item.Get()->id);
  // The entries must come in this order and start at 2; the other tests look them up by ID and not
  // by position.
  EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Item(4)->unlockValue, 18);
  EXPECT_EQ(Item(2)->unlockValue, 60);
  EXPECT_EQ(Item(4)->unlockType(), ThemeItem::UnlockType::STAR);
  // Themes 3 and 7 are usable and ticked from the start, which is where the 2 in the panel's count
  // comes from.
  for (int id : {3, 7}) {
    EXPECT_TRUE(Item(id)->CanUse()) << id;
    EXPECT_TRUE(Item(id)->selectBtn.Get()->gameObject()->activeSelf()) << id;
  }
  for (int id : {2, 4, 5, 6}) {
    EXPECT_FALSE(Item(id)->IsUnlock()) << id;
    EXPECT_FALSE(Item(id)->selectBtn.Get()->gameObject()->activeSelf()) << id;
  }
  EXPECT_TRUE(Item(5)->coinUnlcokBtn.Get()->gameObject()->activeSelf());
  EXPECT_TRUE(Item(6)->videoUnlockBtn.Get()->gameObject()->activeSelf());
  EXPECT_EQ(Item(6)->videoNumText.Get()->text(), "0/5");
  EXPECT_TRUE(Item(2)->starBg.Get()->activeSelf());
  EXPECT_EQ(panel->numText.Get()->text(), "Ticked 2/6");
}

TEST_F(ThemePanelTest, PreviewLightsOneEntryAndAsksForTheLookBehindTheMenu) {
  Probe* probe = engine::GameObject::Create("Probe")->AddComponent<Probe>();
  int previews = 0;
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::Preview, probe, [&previews](engine::Component*) { ++previews; });
  Item(4)->BtnCheck();
  Item(4)->BtnCheck();  // already previewed: nothing more
  // Two calls on the same entry raise one event, so the look behind the menu is not asked for
  // again without need.
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(panel->curItem.Get(), Item(4));
  for (const auto& ref : panel->items) {
    ThemeItem* item = ref.Get();
    // Checks all entries, so a light left on from an earlier preview would be noticed.
    EXPECT_EQ(item->lightImage.Get()->activeSelf(), item->id == 4) << item->id;
    EXPECT_EQ(item->IsCheck, item->id == 4) << item->id;
  }
  EXPECT_TRUE(panel->videoUnlockBtn.Get()->gameObject()->activeSelf()) << "a star theme offers the star video";
  EXPECT_EQ(panel->tipText.Get()->text(), "Collect 18 stars to unlock");
  // Moving to a coin theme has to switch off the old entry's light and swap the star video button
  // for the coin button.
  Item(5)->BtnCheck();
  EXPECT_EQ(previews, 2);
  EXPECT_FALSE(Item(4)->lightImage.Get()->activeSelf());
  EXPECT_TRUE(panel->coinUnlcokBtn.Get()->gameObject()->activeSelf());
  EXPECT_FALSE(panel->videoUnlockBtn.Get()->gameObject()->activeSelf());
}

TEST_F(ThemePanelTest, CoinUnlockNeedsThePriceAndThenTicksTheTheme) {
  // One coin short of the price: 1500 coins leave 500 further down, so the theme costs 1000.
  PlayerLocalData::SetCoin(999);
  Item(5)->BtnCheck();
  panel->CoinBtnUnlockClick();
  EXPECT_EQ(TipText(), "Lack of coins.");
  EXPECT_TRUE(ui->IsActive(UIType::COINSHOP));
  // A refused purchase opens the shop and must leave coins, unlock and tick as they were.
  EXPECT_EQ(PlayerLocalData::Coin(), 999);
  EXPECT_FALSE(PlayerLocalData::GetThemeUnlock(5));
  EXPECT_FALSE(PlayerLocalData::GetSelectTheme(5));
  EXPECT_FALSE(HasEvent("coin_get_theme", "5"));

  // Clears away the shop and the tip from the failed try before the second one.
  ui->HidePanel(UIType::COINSHOP, false);
  HideTip();
  PlayerLocalData::SetCoin(1500);
  panel->CoinBtnUnlockClick();
  EXPECT_EQ(PlayerLocalData::Coin(), 500);
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(5));
  EXPECT_TRUE(Item(5)->CanUse());
  // The purchase ticks the theme at once, and the ticked list comes back in ascending order.
  EXPECT_EQ(PlayerLocalData::GetSelectThemes(), (std::vector<int>{3, 5, 7}));
  EXPECT_TRUE(HasEvent("coin_get_theme", "5"));
  EXPECT_EQ(panel->coinText.Get()->text(), "500");
  EXPECT_EQ(panel->numText.Get()->text(), "Ticked 3/6");
  EXPECT_FALSE(panel->coinUnlcokBtn.Get()->gameObject()->activeSelf());
  EXPECT_FALSE(Item(5)->coinUnlcokBtn.Get()->gameObject()->activeSelf());
  EXPECT_TRUE(Item(5)->selectBtn.Get()->gameObject()->activeSelf());
}

TEST_F(ThemePanelTest, TheLastTickedThemeCannotBeUnticked) {
  // Unticking one of two is allowed and brings up no tip; theme 3 is then the last one left.
  Item(7)->Select();
  EXPECT_EQ(PlayerLocalData::GetSelectThemes(), std::vector<int>{3});
  EXPECT_EQ(TipText(), "");
  Item(3)->Select();
  EXPECT_EQ(TipText(), "Choose at least 1 scene!");
  EXPECT_TRUE(Item(3)->IsSelect);
  EXPECT_EQ(PlayerLocalData::GetSelectThemes(), std::vector<int>{3});
  EXPECT_EQ(panel->numText.Get()->text(), "Ticked 1/6");
  // A tick on a locked theme is never stored.
  Item(6)->Select();
  EXPECT_FALSE(PlayerLocalData::GetSelectTheme(6));
  // Theme 7 is still unlocked after being unticked, so a second press ticks it again.
  Item(7)->Select();
  EXPECT_EQ(PlayerLocalData::GetSelectThemes(), (std::vector<int>{3, 7}));
}

TEST_F(ThemePanelTest, VideoThemeUnlocksOnItsFifthWatchedVideo) {
  // No LocalAds exists yet, so no video can play: the press gives a tip and a failure event, and
  // nothing is counted.
  Item(6)->UnlockBtnClick(ThemeItem::kVideoUnlock);
  EXPECT_EQ(TipText(), "Ad is loading...");
  EXPECT_TRUE(HasEvent("click_video_fail", "theme6"));
  EXPECT_EQ(PlayerLocalData::GetThemeVideoTimes(6), 0);

  LocalAds ads;
  // Taken after the failed try and before the first video, so the difference at the end covers the
  // early close and the five full views.
  const int tasks = VideoTaskProgress();
  // Closed early: nothing.
  ASSERT_TRUE(ads.WaitForVideo(runner));
  Item(6)->UnlockBtnClick(ThemeItem::kVideoUnlock);
  // Passing false ends the video early. The short run afterwards gives a wrongly granted reward
  // time to arrive.
  ASSERT_TRUE(ads.Watch(false));
  runner.RunFor(0.2);
  EXPECT_EQ(PlayerLocalData::GetThemeVideoTimes(6), 0);
  for (int watched = 1; watched <= 5; ++watched) {
    ASSERT_TRUE(ads.WaitForVideo(runner)) << watched;
    Item(6)->UnlockBtnClick(ThemeItem::kVideoUnlock);
    ASSERT_TRUE(ads.Watch(true));
    // The reward comes some frames after the video ends, so the test steps until the count has
    // risen. Pressing again sooner could mix two videos.
    ASSERT_TRUE(LocalAds::StepUntil(runner, [watched] { return PlayerLocalData::GetThemeVideoTimes(6) == watched; }));
    // Looks just before the threshold: four views are shown and stored, but the theme is still
    // locked and its unlock event has not been sent.
    if (watched == 4) {
      EXPECT_EQ(Item(6)->videoNumText.Get()->text(), "4/5");
      EXPECT_FALSE(PlayerLocalData::GetThemeUnlock(6));
      EXPECT_FALSE(HasEvent("video_get_theme", "theme6"));
    }
  }
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(6));
  EXPECT_TRUE(PlayerLocalData::GetSelectTheme(6));
  EXPECT_TRUE(HasEvent("theme_video", "6"));
  EXPECT_TRUE(HasEvent("video_get_theme", "theme6"));
  ASSERT_GT(VideoTaskCount(), 0);
  // With two video tasks, for example, the sum would rise by 10. The video closed early must add
  // nothing to it.
  EXPECT_EQ(VideoTaskProgress(), tasks + 5 * VideoTaskCount()) << "each watched video counts once for every video task";
  EXPECT_FALSE(Item(6)->videoUnlockBtn.Get()->gameObject()->activeSelf());
}

TEST_F(ThemePanelTest, StarVideoAddsThreeStarsAndUnlocksAtTheThreshold) {
  PlayerLocalData::SetPlayerStar(10);
  // The 6 bonus stars count on top of the player's 10, giving 16 of 18. One video adds 3, which
  // makes 19 and passes the threshold.
  PlayerLocalData::SetThemeStarVideo(4, 6);
  // Theme 2 also unlocks with stars. Its zero is checked at the end to show that the bonus for
  // theme 4 was not shared.
  PlayerLocalData::SetThemeStarVideo(2, 0);
  Item(4)->BtnCheck();
  EXPECT_EQ(panel->starValueText.Get()->text(), "16/18");
  EXPECT_EQ(panel->tipTextAdd.Get()->text(), "(+6)");
  LocalAds ads;
  ASSERT_TRUE(ads.WaitForVideo(runner));
  panel->VideoBtnClick();
  ASSERT_TRUE(ads.Watch(true));
  ASSERT_TRUE(LocalAds::StepUntil(runner, [] { return PlayerLocalData::GetThemeStarVideo(4) == 9; }));
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(4));
  EXPECT_TRUE(PlayerLocalData::GetSelectTheme(4));
  // Checked right after the reward, before the flight is over. The unlock is already stored by
  // then and does not wait for the animation.
  EXPECT_TRUE(panel->stars[0].Get()->activeSelf()) << "the stars are on their way";
  EXPECT_FALSE(panel->starSkeleton.Get()->activeSelf());
  runner.RunFor(1.0);
  for (const auto& star : panel->stars) EXPECT_FALSE(star.Get()->activeSelf());
  EXPECT_TRUE(panel->starSkeleton.Get()->activeSelf()) << "the burst plays when the third star lands";
  EXPECT_FALSE(panel->videoUnlockBtn.Get()->gameObject()->activeSelf());
  EXPECT_EQ(PlayerLocalData::GetThemeStarVideo(2), 0) << "bonus stars belong to one theme";
}

TEST_F(ThemePanelTest, TheBackKeyClosesTheCoinShopFirstThenReturnsToTheMenu) {
  panel->CoinBtnClick();
  ASSERT_TRUE(ui->IsActive(UIType::COINSHOP));
  // The first press closes the shop lying on top and must leave the theme panel open; the second
  // press then closes that one. The runs in between give each closing time to finish.
  ui->OnBackKey();
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::COINSHOP));
  EXPECT_TRUE(ui->IsActive(UIType::THEME_MAIN));
  ui->OnBackKey();
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::THEME_MAIN));
  EXPECT_TRUE(ui->IsActive(UIType::MAIN));
  EXPECT_FALSE(ui->IsActive(UIType::RATE)) << "no exit prompt on the way back";
}

TEST_F(ThemePanelTest, ARunsLookIsAlwaysOneOfTheTickedThemes) {
  PlayerLocalData::SetCoin(5000);
  // Unlocking theme 5 also ticks it. With 7 unticked next, two looks are left, which neither match
  // the starting pair nor make the draw trivial.
  Item(5)->UnlockBtnClick(ThemeItem::kCoinUnlock);
  Item(7)->Select();
  ASSERT_EQ(PlayerLocalData::GetSelectThemes(), (std::vector<int>{3, 5}));
  SongData song;
  song.isDailySong = true;
  // A fixed seed makes the fifty draws the same on each run, so the test cannot fail now and then
  // by chance.
  engine::Random::Get().InitState(1234);
  // Collects the looks that came up. The check inside the loop would also pass if the same ticked
  // theme were drawn every time.
  std::set<int> drawn;
  for (int i = 0; i < 50; ++i) {
    const int theme = DownLoadPanel::ChooseTheme(song);
    EXPECT_TRUE(theme == 3 || theme == 5) << "draw " << i << " gave " << theme;
    drawn.insert(theme);
  }
  EXPECT_EQ(drawn, (std::set<int>{3, 5})) << "both ticked looks come up";
}

}  // namespace
