/*
 * Checks how the task manager loads tasks, counts progress, pays rewards and clears daily tasks.
 * Each test starts with a task file and a hand-set clock, so days change only when the test says
 * so. AddCompValueByType advances the tasks of a type, TakeReward pays them, and Restart destroys
 * the manager and makes it again, which shows what was really kept in the key-value store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/ContentFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/KeyValueStore.h"
#include "engine/time/WallClock.h"
#include "meta/TaskManager.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"

namespace {

using Type = TaskData::TaskType;

// Two daily tasks and two achievements; values written both as numbers and as text.
const char* kTasks = R"([
  {"id": 1, "sec": "Score {0} points", "taskNum": 10000, "rewardNum": 30, "isAchievement": "0", "type": 2, "rewardType": 1},
  {"id": "2", "sec": "Watch {0} videos", "taskNum": "2", "rewardNum": "40", "isAchievement": "0", "type": "3", "rewardType": "1"},
  {"id": 101, "sec": "Revive {0} times", "taskNum": 3, "rewardNum": 50, "isAchievement": "1", "type": 4, "rewardType": 1},
  {"id": 102, "sec": "Watch {0} videos in total", "taskNum": 5, "rewardNum": 60, "isAchievement": 1, "type": 3, "rewardType": 1}
])";

// An empty component that serves as the owner of an event subscription.
class Listener : public engine::Component {};

// Supplies the four tasks above and a clock standing at noon, with no manager made yet, so a test
// can still replace the task file or move the clock first.
class TaskManagerTest : public ContentFixture {
 protected:
  // The base fixture is built before this body runs, so engine() can already take the clock. Clock
  // and task file are in place before the first Instance() call.
  TaskManagerTest() : clock(std::make_shared<engine::ManualWallClock>()) {
    engine().SetWallClock(clock);
    clock->SetLocal(2026, 6, 15, 12, 0, 0);
    WriteResource("GameData/task", kTasks);
    PlayerLocalData::InitData();
  }

  // A new application start: the manager is made again from the store.
  TaskManager* Restart() {
    // Destroyed at once and not at the end of a frame, so that the next Instance() builds a new
    // manager. Pointers and TaskData references obtained earlier belong to the old one and have to
    // be fetched again.
    if (TaskManager::HasInstance()) engine().world().DestroyImmediate(TaskManager::Instance()->gameObject());
    return TaskManager::Instance();
  }
  static engine::KeyValueStore& store() { return engine::KeyValueStore::Get(); }

  std::shared_ptr<engine::ManualWallClock> clock;
};

// The isAchievement value sorts the records into the two lists, and each list keeps the file's
// order.
TEST_F(TaskManagerTest, LoadsBothKindsInFileOrderWithTheirGoals) {
  TaskManager* tasks = TaskManager::Instance();
  ASSERT_EQ(tasks->DailyTaskList.size(), 2u);
  ASSERT_EQ(tasks->AchiveTaskList.size(), 2u);
  EXPECT_EQ(tasks->DailyTaskList[0]->id, 1);
  EXPECT_EQ(tasks->DailyTaskList[1]->id, 2);
  // The second record writes its numbers as text; they must come out as the same ints and the same
  // task type.
  EXPECT_EQ(tasks->DailyTaskList[1]->taskNum, 2);
  EXPECT_EQ(tasks->DailyTaskList[1]->rewardNum, 40);
  EXPECT_EQ(tasks->DailyTaskList[1]->taskType, Type::VIDEO);
  // The {0} in the text is replaced by the current goal, here 3.
  EXPECT_EQ(tasks->AchiveTaskList[0]->Description(), "Revive 3 times");
  EXPECT_TRUE(tasks->AchiveTaskList[1]->isAchievement);
  EXPECT_EQ(tasks->gameObject()->name(), "TaskManager");
}

// A bad record costs only itself. Of two records with id 1 the first is kept; a goal of 0, a goal
// that is no number, a missing or unknown type and an entry that is no object are all dropped.
TEST_F(TaskManagerTest, DamagedRecordsAreSkippedAndAMissingFileLeavesNoTasks) {
  WriteResource("GameData/task", R"([
    {"id": 1, "sec": "ok {0}", "taskNum": 2, "rewardNum": 5, "isAchievement": "0", "type": 2, "rewardType": 1},
    {"id": 1, "sec": "same id {0}", "taskNum": 2, "rewardNum": 5, "isAchievement": "0", "type": 2, "rewardType": 1},
    {"id": 3, "sec": "goal 0 {0}", "taskNum": 0, "rewardNum": 5, "isAchievement": "1", "type": 2, "rewardType": 1},
    {"id": 4, "sec": "no type {0}", "taskNum": 2, "rewardNum": 5, "isAchievement": "0", "rewardType": 1},
    {"id": 5, "sec": "type 9 {0}", "taskNum": 2, "rewardNum": 5, "isAchievement": "0", "type": 9, "rewardType": 1},
    {"id": 6, "sec": "goal x {0}", "taskNum": "x", "rewardNum": 5, "isAchievement": "0", "type": 2, "rewardType": 1},
    "not a task"
  ])");
  TaskManager* tasks = TaskManager::Instance();
  ASSERT_EQ(tasks->DailyTaskList.size(), 1u);
  EXPECT_EQ(tasks->DailyTaskList[0]->describe, "ok {0}");
  // The only achievement in the file had the goal 0.
  EXPECT_TRUE(tasks->AchiveTaskList.empty());

  // Text cut off in the middle of a record yields no tasks at all.
  WriteResource("GameData/task", "[{\"id\": 1,");
  tasks = Restart();
  EXPECT_TRUE(tasks->DailyTaskList.empty());
  // Counting and asking for rewards must still work on empty lists.
  tasks->AddCompValueByType(Type::SCORE, 100);
  EXPECT_FALSE(tasks->GetCanReward());
}

// Daily progress is cleared at the first start of each new calendar day, never twice in a day.
TEST_F(TaskManagerTest, DailyTasksResetOncePerCalendarDay) {
  // One application start and whether the daily tasks are expected to be cleared by it.
  struct Start {
    int year, month, day, hour, minute;
    bool cleared;
  };
  const Start starts[] = {
      {2026, 12, 31, 0, 5, true},     // first start ever (stored default 1970)
      {2026, 12, 31, 23, 59, false},  // same day, later
      {2027, 1, 1, 0, 0, true},       // 31 December -> 1 January
      {2027, 1, 1, 18, 30, false},
      {2027, 1, 2, 9, 0, true},
      {2027, 3, 1, 9, 0, true},       // days skipped
  };
  // Iterates by reference, because the position in the array is worked out from the address of s
  // further down.
  for (const Start& s : starts) {
    SCOPED_TRACE(std::to_string(s.year) + "-" + std::to_string(s.month) + "-" + std::to_string(s.day));
    // The clock is moved before the restart, since the stored day is compared with today when the
    // manager is made.
    clock->SetLocal(s.year, s.month, s.day, s.hour, s.minute, 0);
    TaskManager* tasks = Restart();
    // Fetched anew in each round, as Restart has replaced the lists. These are task 1 (10,000
    // points) and task 102 (videos in total).
    TaskData& daily = *tasks->DailyTaskList[0];
    TaskData& achievement = *tasks->AchiveTaskList[1];
    if (s.cleared) {
      EXPECT_EQ(daily.completeValue, 0);
      EXPECT_EQ(daily.completeCount, 0);
      // The default of -1 tells a stored 0 from a missing key: clearing has to reach the store as
      // well as memory.
      EXPECT_EQ(store().GetInt("TaskCompleteValue1", -1), 0);
    } else {
      // Taking the reward does not use up progress, so a later start on the same day finds the
      // full 12,000 and one reward taken.
      EXPECT_EQ(daily.completeValue, 12000);
      EXPECT_EQ(daily.completeCount, 1);
    }
    // Achievements are never cleared: one video per start adds up.
    const int startsSoFar = static_cast<int>(&s - starts) + 1;
    // The video of this round is not counted yet: at the third start the value is 2.
    EXPECT_EQ(achievement.completeValue, startsSoFar - 1);

    // Today's play: a run of 12,000 completes the 10,000 goal in one go, the reward is taken.
    if (s.cleared) {
      // Only after a clearing start, because on the same day the score would add up to 24,000 and
      // the reward would already be taken.
      tasks->AddCompValueByType(Type::SCORE, 12000);
      EXPECT_EQ(tasks->TakeReward(daily), TaskManager::RewardResult::Taken);
    }
    tasks->AddCompValueByType(Type::VIDEO, 1);
  }
  // A day that begins while the application runs changes nothing until the next start.
  TaskManager* tasks = TaskManager::Instance();
  // The clock moves on a day without a restart, and the reward taken on 1 March still counts as
  // taken.
  clock->SetLocal(2027, 3, 2, 9, 0, 0);
  EXPECT_EQ(tasks->DailyTaskList[0]->completeCount, 1);
}

// A stored day that cannot be read is treated as another day: the progress is cleared and a
// readable date takes its place.
TEST_F(TaskManagerTest, DamagedDayTextStartsTheDailyTasksAfresh) {
  TaskManager* tasks = TaskManager::Instance();
  tasks->AddCompValueByType(Type::SCORE, 500);
  store().SetString(TaskManager::kDailyTaskTimeKey, "yesterday-ish");
  tasks = Restart();
  EXPECT_EQ(tasks->DailyTaskList[0]->completeValue, 0);
  // Without a readable date written back, each later start would clear the tasks again; the last
  // check, with 500 kept, depends on it.
  const auto stored = PlayerLocalData::ParseDateTime(store().GetString(TaskManager::kDailyTaskTimeKey));
  ASSERT_TRUE(stored.has_value());
  tasks->AddCompValueByType(Type::SCORE, 500);
  EXPECT_EQ(Restart()->DailyTaskList[0]->completeValue, 500) << "a readable day of today clears nothing";
}

// Base goal 3 with progress 7: rewards at 3 and 6, then 7/9; the goal survives a restart.
TEST_F(TaskManagerTest, AchievementGoalGrowsWithEveryReward) {
  // Each reward raises the goal by the base of 3. Progress 7 covers 3 and 6 but not 9, so two
  // rewards are paid and the third attempt is refused.
  TaskManager* tasks = TaskManager::Instance();
  tasks->AddCompValueByType(Type::REVIVE, 7);
  TaskData& revive = *tasks->AchiveTaskList[0];
  // Coins are compared with the amount at this point, so the starting balance does not matter.
  const int coins = PlayerLocalData::Coin();
  const int goals[] = {6, 9};
  for (int goal : goals) {
    ASSERT_TRUE(tasks->GetCanAchiveTaskReward());
    EXPECT_EQ(tasks->TakeReward(revive), TaskManager::RewardResult::Taken);
    EXPECT_EQ(revive.taskNum, goal);
  }
  EXPECT_EQ(tasks->TakeReward(revive), TaskManager::RewardResult::BelowGoal);
  EXPECT_FALSE(tasks->GetCanAchiveTaskReward());
  // Progress is kept whole when a reward is taken; it is the goal that moves.
  EXPECT_EQ(revive.completeValue, 7);
  EXPECT_EQ(revive.completeCount, 2);
  EXPECT_EQ(PlayerLocalData::Coin(), coins + 2 * 50);

  // The file still says 3, so the 9 must come from what was stored about the rewards taken.
  TaskData& again = *Restart()->AchiveTaskList[0];
  EXPECT_EQ(again.taskNum, 9);
  EXPECT_EQ(again.completeValue, 7);
  tasks = TaskManager::Instance();
  // 7 + 2 meets the goal of 9 exactly, which is enough for a reward.
  tasks->AddCompValueByType(Type::REVIVE, 2);
  EXPECT_EQ(tasks->TakeReward(again), TaskManager::RewardResult::Taken);
  EXPECT_EQ(again.taskNum, 12);
}

// Walks one daily task through its three answers: BelowGoal at 0 of 2, Taken at 2 of 2, then
// AlreadyTaken without a second payment.
TEST_F(TaskManagerTest, DailyRewardIsPaidOnceAndProgressCountsOn) {
  TaskManager* tasks = TaskManager::Instance();
  TaskData& videos = *tasks->DailyTaskList[1];
  EXPECT_EQ(tasks->TakeReward(videos), TaskManager::RewardResult::BelowGoal);
  tasks->AddCompValueByType(Type::VIDEO, 1);
  // One of two videos is not yet a reward.
  EXPECT_FALSE(tasks->GetCanDailyTaskReward());
  tasks->AddCompValueByType(Type::VIDEO, 1);
  EXPECT_TRUE(tasks->GetCanDailyTaskReward());
  EXPECT_TRUE(tasks->GetCanReward());
  const int coins = PlayerLocalData::Coin();
  EXPECT_EQ(tasks->TakeReward(videos), TaskManager::RewardResult::Taken);
  EXPECT_EQ(tasks->TakeReward(videos), TaskManager::RewardResult::AlreadyTaken);
  EXPECT_EQ(PlayerLocalData::Coin(), coins + 40);
  EXPECT_FALSE(tasks->GetCanDailyTaskReward());
  // Counting goes on after the reward, to 5 of 2, yet that must not make the task claimable again
  // as it would an achievement.
  tasks->AddCompValueByType(Type::VIDEO, 3);
  EXPECT_EQ(videos.completeValue, 5);
  EXPECT_EQ(videos.taskNum, 2) << "a daily goal never grows";
  EXPECT_FALSE(tasks->GetCanDailyTaskReward());
  // The taken task goes last.
  tasks->SortDailyTaskList();
  EXPECT_EQ(tasks->DailyTaskList.back()->id, 2);
  // Kept through a restart on the same day.
  TaskData& kept = *Restart()->FindTask(2);
  // The taken count is stored, so a restart on the same day cannot be used to collect the 40 coins
  // twice.
  EXPECT_EQ(kept.completeCount, 1);
  EXPECT_EQ(TaskManager::Instance()->TakeReward(kept), TaskManager::RewardResult::AlreadyTaken);
  EXPECT_EQ(PlayerLocalData::Coin(), coins + 40);
}

TEST_F(TaskManagerTest, CountingPostsTheRedDotEventAndIgnoresNegativeAmounts) {
  TaskManager* tasks = TaskManager::Instance();
  // The subscription is tied to this component, and the same pointer removes it at the end.
  auto* owner = engine::GameObject::Create("Owner")->AddComponent<Listener>();
  int posts = 0;
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::TaskRedRefresh, owner, [&](engine::Component*) { ++posts; });
  // One call advances the daily task 2 and the achievement 102 together but posts a single event.
  tasks->AddCompValueByType(Type::VIDEO, 1);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(tasks->FindTask(2)->completeValue, 1);
  EXPECT_EQ(tasks->FindTask(102)->completeValue, 1);
  EXPECT_EQ(store().GetInt("TaskCompleteValue102"), 1);
  // A negative amount is ignored and does not lower the progress.
  tasks->AddCompValueByType(Type::VIDEO, -5);
  EXPECT_EQ(tasks->FindTask(2)->completeValue, 1);
  // Progress never wraps round past the largest int.
  tasks->AddCompValueByType(Type::SCORE, 2147483000);
  tasks->AddCompValueByType(Type::SCORE, 2147483000);
  // Twice 2,147,483,000 does not fit an int, so the sum stops at 2,147,483,647 and does not turn
  // negative.
  EXPECT_EQ(tasks->FindTask(1)->completeValue, 2147483647);
  // The callback holds a reference to the local posts and must be gone before this function
  // returns.
  EventManager<MainSceneEvent>::RemoveListener(owner);
}

// A results panel's run: the score always, a first 3 stars for STAR, a first 3 crowns for CROWN.
TEST_F(TaskManagerTest, RunResultsCountScoreAndFirstThreeStars) {
  WriteResource("GameData/task", R"([
    {"id": 1, "sec": "s", "taskNum": 10, "rewardNum": 1, "isAchievement": "0", "type": 2, "rewardType": 1},
    {"id": 2, "sec": "s", "taskNum": 10, "rewardNum": 1, "isAchievement": "0", "type": 5, "rewardType": 1},
    {"id": 3, "sec": "s", "taskNum": 10, "rewardNum": 1, "isAchievement": "0", "type": 6, "rewardType": 1}
  ])");
  // A run's result, the best before it and the expected gain of the star and crown tasks.
  struct Case {
    int score, stars, oldBest;
    bool endless;
    int star, crown;
  };
  // Three stars count only when the old best was below three. Over a best of 2 a normal level
  // gives one star; over a best of 0 an endless level gives one crown instead. Repeating three
  // stars, or reaching only two, gives neither.
  const Case cases[] = {
      {1200, 3, 2, false, 1, 0}, {1200, 3, 0, true, 0, 1}, {1200, 3, 3, false, 0, 0},
      {1200, 3, 3, true, 0, 0},  {1200, 2, 1, false, 0, 0}, {0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    TaskManager* tasks = Restart();
    for (const TaskDataPtr& t : tasks->DailyTaskList) {
      // The cases share one day, so a restart keeps the progress of the case before. It is set to
      // 0 and saved to make each case start alone.
      t->completeValue = 0;
      tasks->SaveData(*t);
    }
    TaskManager::CountResult(c.score, c.stars, c.oldBest, c.endless);
    EXPECT_EQ(tasks->FindTask(1)->completeValue, c.score);
    EXPECT_EQ(tasks->FindTask(2)->completeValue, c.star) << c.stars << " stars over " << c.oldBest;
    EXPECT_EQ(tasks->FindTask(3)->completeValue, c.crown) << c.stars << " crowns over " << c.oldBest;
  }
}

}  // namespace
