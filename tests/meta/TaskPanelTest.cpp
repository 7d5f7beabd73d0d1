/*
 * Drives the task panel through the menu as a player would, with presses on named buttons, and
 * compares rows, tab dots and coins with the task manager. Progress is added through TaskManager,
 * whose event moves the menu's red dot, and pressing a row's button takes the reward. Further
 * tests play rewarded videos with LocalAds and draw the panel offscreen to check that something
 * appears.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/OffscreenRender.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/TaskItem.h"
#include "ui/TaskListView.h"
#include "meta/TaskManager.h"
#include "ui/TaskPanel.h"
#include "ui/MenuFixture.h"
#include "ui/GetHpPanel.h"
#include "platform/LocalAds.h"
#include "ui/CoinShop.h"
#include "ui/TipPanel.h"

namespace {

using Type = TaskData::TaskType;

// Three daily tasks and two achievements. Tasks 3 and 101 share the revive type, so one revive
// advances both tabs.
const char* kTasks = R"([
  {"id": 1, "sec": "Score {0} points", "taskNum": 10000, "rewardNum": 30, "isAchievement": "0", "type": 2, "rewardType": 1},
  {"id": 2, "sec": "Watch {0} videos", "taskNum": 2, "rewardNum": 40, "isAchievement": "0", "type": 3, "rewardType": 1},
  {"id": 3, "sec": "Revive {0} time", "taskNum": 1, "rewardNum": 20, "isAchievement": "0", "type": 4, "rewardType": 1},
  {"id": 101, "sec": "Revive {0} times", "taskNum": 3, "rewardNum": 50, "isAchievement": "1", "type": 4, "rewardType": 1},
  {"id": 102, "sec": "Get 3 stars on {0} levels", "taskNum": 5, "rewardNum": 100, "isAchievement": "1", "type": 5, "rewardType": 1}
])";

// Opens the real menu over three songs, with the clock fixed so that no day change clears the
// daily tasks during a test.
class TaskPanelTest : public MenuFixture {
 protected:
  void SetUp() override {
    // The clock and the task file are set before the menu is built, since building it may already
    // ask for the tasks.
    clock->SetLocal(2026, 12, 24, 10, 0, 0);
    engine().SetWallClock(clock);
    WriteResource("GameData/task", kTasks);
    SetUpMenu(Songs(3));
  }

  // Presses the menu's own button instead of calling ShowPanel, so the button's wiring is tested
  // too. The step lets the panel build its rows before they are read.
  TaskPanel* OpenFromMenu(MainView* view) {
    Press(Child(view->gameObject(), "TaskBtnClick"));
    runner.Step();
    return manager->GetPanel<TaskPanel>(UIType::TASK);
  }
  // Finds a row by task id, because its place in the list can change when tasks are sorted. The
  // result is null when the open tab does not show that task.
  static TaskItem* Row(TaskPanel* panel, int id) {
    for (TaskItem* item : panel->listView.Get()->ActiveItems()) {
      if (item->data && item->data->id == id) return item;
    }
    return nullptr;
  }
  // An empty reference gives "", so a missing text fails the comparison and does not crash the
  // test.
  static std::string TextOf(const engine::Ref<engine::Text>& text) { return text.Get() ? text.Get()->text() : ""; }

  std::shared_ptr<engine::ManualWallClock> clock = std::make_shared<engine::ManualWallClock>();
};

// Follows one daily task from claimable to taken, with task 2 beside it at 0 of 2 as the contrast.
TEST_F(TaskPanelTest, MenuOpensTheDailyListWithRowsAndRedDots) {
  TaskManager* tasks = TaskManager::Instance();
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->taskRedSP.Get()->activeSelf());
  // 15,000 passes the goal of 10,000, so there is a reward to point at.
  tasks->AddCompValueByType(Type::SCORE, 15000);
  EXPECT_TRUE(view->taskRedSP.Get()->activeSelf()) << "the menu's dot follows the progress event";

  TaskPanel* panel = OpenFromMenu(view);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->IsShown());
  EXPECT_EQ(panel->curType, TaskPanel::kDaily);
  EXPECT_EQ(panel->listView.Get()->ActiveItems().size(), 3u);
  EXPECT_TRUE(panel->tabRed[TaskPanel::kDaily].Get()->activeSelf());
  // Score belongs to no achievement here, so only the daily tab has a dot.
  EXPECT_FALSE(panel->tabRed[TaskPanel::kAchievements].Get()->activeSelf());

  TaskItem* score = Row(panel, 1);
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(TextOf(score->describeText), "Score 10000 points");
  // The text shows the true progress beyond the goal, while the bar stops at full.
  EXPECT_EQ(TextOf(score->progressText), "15000/10000");
  EXPECT_FLOAT_EQ(score->progressBar.Get()->fillAmount(), 1.0f);
  // btnSp[1] is the picture of a button that can pay, btnSp[0] that of a task below its goal.
  EXPECT_EQ(score->getBtn.Get()->GetComponent<engine::Image>()->sprite(), score->btnSp[1]);
  TaskItem* videos = Row(panel, 2);
  EXPECT_EQ(TextOf(videos->progressText), "0/2");
  EXPECT_EQ(videos->getBtn.Get()->GetComponent<engine::Image>()->sprite(), videos->btnSp[0]);

  // Below the goal the button pays nothing.
  const int coins = PlayerLocalData::Coin();
  Press(Child(videos->gameObject(), "BtnGetClick"));
  EXPECT_EQ(PlayerLocalData::Coin(), coins);

  // The reward: coins once, then the "completed" mark instead of the button; progress goes on.
  Press(Child(score->gameObject(), "BtnGetClick"));
  EXPECT_EQ(PlayerLocalData::Coin(), coins + 30);
  // The menu under the panel has to show the new balance as well.
  EXPECT_EQ(TextOf(view->coinText), engine::Text::FormatN0(coins + 30));
  EXPECT_FALSE(score->getBtn.Get()->activeSelf());
  EXPECT_TRUE(score->completedMark.Get()->activeSelf());
  // Task 1 was the only claimable task, so taking it puts out the tab's dot and the menu's.
  EXPECT_FALSE(panel->tabRed[TaskPanel::kDaily].Get()->activeSelf());
  EXPECT_FALSE(view->taskRedSP.Get()->activeSelf());
  tasks->AddCompValueByType(Type::SCORE, 1000);
  // Refreshed by hand so that the text is current; more progress after the reward changes the
  // numbers but not the coins.
  score->RefreshData();
  EXPECT_EQ(TextOf(score->progressText), "16000/10000");
  EXPECT_EQ(PlayerLocalData::Coin(), coins + 30);
}

// Seven revives against a base goal of 3 pay twice, at 3 and at 6, and then leave the row at 7 of
// 9.
TEST_F(TaskPanelTest, AchievementTabShowsTheGrowingGoal) {
  TaskManager* tasks = TaskManager::Instance();
  tasks->AddCompValueByType(Type::REVIVE, 7);
  MainView* view = ShowMenu();
  TaskPanel* panel = OpenFromMenu(view);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->tabRed[TaskPanel::kAchievements].Get()->activeSelf());
  Press(Child(panel->gameObject(), "AchiveBtnClick"));
  EXPECT_EQ(panel->curType, TaskPanel::kAchievements);
  // The open tab uses tabSp[0] and the other tabSp[1].
  EXPECT_EQ(panel->tabBtn[0].Get()->sprite(), panel->tabSp[1]);
  EXPECT_EQ(panel->tabBtn[1].Get()->sprite(), panel->tabSp[0]);
  TaskItem* revive = Row(panel, 101);
  ASSERT_NE(revive, nullptr);
  const int coins = PlayerLocalData::Coin();
  Press(Child(revive->gameObject(), "BtnGetClick"));
  // 7/6 means that the next reward is already earned, so a second press pays at once.
  EXPECT_EQ(TextOf(revive->progressText), "7/6");
  Press(Child(revive->gameObject(), "BtnGetClick"));
  EXPECT_EQ(TextOf(revive->progressText), "7/9");
  EXPECT_EQ(TextOf(revive->describeText), "Revive 9 times");
  EXPECT_TRUE(revive->getBtn.Get()->activeSelf()) << "an achievement keeps its button";
  // The button stays visible but 7 is below 9, so this press adds nothing: two payments of 50 make
  // the 100 checked next.
  Press(Child(revive->gameObject(), "BtnGetClick"));
  EXPECT_EQ(PlayerLocalData::Coin(), coins + 100);
  EXPECT_FALSE(panel->tabRed[TaskPanel::kAchievements].Get()->activeSelf());

  Press(Child(panel->gameObject(), "CloseClick"));
  // Closing may take several frames, so the panel gets sixty before it must be hidden.
  for (int i = 0; i < 60; ++i) runner.Step();
  EXPECT_FALSE(panel->IsShown());
}

// Videos watched to the end count once each, from the menu's coin button and from the coin shop;
// a video closed early counts nothing.
TEST_F(TaskPanelTest, RewardedVideosWatchedToTheEndCountForVideoTasks) {
  LocalAds ads;
  // A video has to be ready before the button is pressed, and again before each later one.
  ASSERT_TRUE(ads.WaitForVideo(runner));
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  TaskManager* tasks = TaskManager::Instance();
  const int coins = PlayerLocalData::Coin();
  view->CoinVideoBtnClick();
  ASSERT_TRUE(ads.Watch(true));
  // The reward arrives some frames after the video ends; the change in coins is the sign that it
  // was handled.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [&] { return PlayerLocalData::Coin() != coins; }));
  EXPECT_EQ(tasks->FindTask(2)->completeValue, 1);

  ASSERT_TRUE(ads.WaitForVideo(runner));
  view->CoinVideoBtnClick();
  ASSERT_TRUE(ads.Watch(false));
  // Nothing signals that a reward did not come, so a fixed thirty frames pass before the count is
  // checked.
  for (int i = 0; i < 30; ++i) runner.Step();
  EXPECT_EQ(tasks->FindTask(2)->completeValue, 1) << "an unfinished video";

  ASSERT_TRUE(ads.WaitForVideo(runner));
  auto* shop = dynamic_cast<CoinShop*>(manager->ShowPanel(UIType::COINSHOP, false));
  ASSERT_NE(shop, nullptr);
  // Taken anew, as the first video has already changed the balance.
  const int before = PlayerLocalData::Coin();
  shop->BuyClick(CoinShop::kVideoCoins);
  ASSERT_TRUE(ads.Watch(true));
  ASSERT_TRUE(LocalAds::StepUntil(runner, [&] { return PlayerLocalData::Coin() != before; }));
  EXPECT_EQ(tasks->FindTask(2)->completeValue, 2);
  EXPECT_TRUE(tasks->GetCanDailyTaskReward());
  // The extra-hit-points offer's video, once its reward arrives while the offer is open.
  auto* offer = dynamic_cast<GetHpPanel*>(manager->ShowPanel(UIType::GETHP, false));
  ASSERT_NE(offer, nullptr);
  // Grants the reward directly without playing an advertisement, which still has to count as a
  // third video.
  offer->GrantHitPoints();
  EXPECT_EQ(tasks->FindTask(2)->completeValue, 3);
  EXPECT_TRUE(view->taskRedSP.Get()->activeSelf());
}

// The panel drawn on the offscreen driver. Set TEMPOSIGHT_SHOT_DIR to keep the picture.
class TaskPanelScreenshotTest : public ContentFixture {};

// The rows are put into three different states for the picture: task 1 taken, task 2 at 1 of 2,
// and task 3 complete with its reward waiting.
TEST_F(TaskPanelScreenshotTest, DailyListIsDrawn) {
  // The picture is half the 720 by 1280 screen in each direction, so its centre is at 180, 320.
  OffscreenRender render{engine(), 360, 640};
  ASSERT_TRUE(render.ok());
  WriteResource("GameData/task", kTasks);
  engine::Screen::Get().SetSize(720, 1280);
  PlayerLocalData::InitData();
  TaskManager* tasks = TaskManager::Instance();
  tasks->AddCompValueByType(Type::SCORE, 12000);
  tasks->AddCompValueByType(Type::VIDEO, 1);
  tasks->TakeReward(*tasks->FindTask(1));
  tasks->AddCompValueByType(Type::REVIVE, 1);
  UIManager::Instance()->ShowPanel(UIType::TASK, false);
  // Forty frames let the panel finish appearing before any pixel is read.
  for (int i = 0; i < 40; ++i) render.Frame();
  // Writing the picture is optional, and the checks below run either way.
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
    engine::Screenshot::CaptureToPng(std::string(dir) + "/task_panel.png");
  }
  auto* panel = UIManager::Instance()->GetPanel<TaskPanel>(UIType::TASK);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->listView.Get()->ActiveItems().size(), 3u);
  // The frame is drawn over the dimmed backdrop: its centre is not the backdrop's colour.
  const glm::ivec3 corner = render.At(4, 4);
  const glm::ivec3 centre = render.At(180, 320);
  // A blank frame, or a backdrop with no panel, would give both points nearly the same colour.
  EXPECT_FALSE(OffscreenRender::Near(corner, centre, 10));
}

}  // namespace
