/*
 * Reads the task definitions into a daily and an achievement list, joins them with stored
 * progress, adds what the game reports and pays rewards in coins. The first call of Instance
 * creates the component, whose Awake loads the lists and then clears the daily progress on a new
 * date; the clearing walks the loaded list, so it has to come second. Reports pass through
 * AddCompValueByType, which stores each changed value at once, and TakeReward later tests that
 * value against the goal.
 */
#include "meta/TaskManager.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <set>
#include <tuple>

#include "content/DataManager.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"

namespace {
constexpr const char* kTag = "Tasks";

engine::Ref<TaskManager>& CurrentInstance() {
  static engine::Ref<TaskManager> instance;
  return instance;
}

// Adds in a wider type and clamps, so progress or coins at 2147483647 stay there when 1 is added
// instead of overflowing a 32-bit int.
int SaturatedAdd(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

// The reference is set by Awake, not here, and a destroyed instance leads to a new one on the next
// call.
TaskManager* TaskManager::Instance() {
  if (TaskManager* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("TaskManager", world.persistentScene());
  return object->AddComponent<TaskManager>();
}

bool TaskManager::HasInstance() { return static_cast<bool>(CurrentInstance()); }

void TaskManager::Awake() {
  CurrentInstance() = engine::Ref<TaskManager>(this);
  LoadData();
  UpdateDailyTask();
}

void TaskManager::OnDestroy() {
  // Only the registered instance clears the reference, so destroying another one leaves the
  // current one reachable.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

// Rebuilds both lists from nothing, so pointers handed out earlier no longer belong to them. One
// id set covers both lists, because the storage keys are made from the id alone. A bad record is
// skipped without stopping the rest.
void TaskManager::LoadData() {
  DailyTaskList.clear();
  AchiveTaskList.clear();
  std::set<int> ids;
  try {
    DataManager::LoadConfigData(kTaskResource, [&](const DataManager::Record& record) {
      std::string error;
      std::optional<TaskData> parsed = TaskData::FromRecord(record, error);
      if (!parsed) {
        engine::Log::Warnf(kTag, "task skipped: {}", error);
        return;
      }
      // Two tasks of one id would share their stored progress.
      if (!ids.insert(parsed->id).second) {
        engine::Log::Warnf(kTag, "task {} defined twice; the second is skipped", parsed->id);
        return;
      }
      auto data = std::make_shared<TaskData>(*parsed);
      data->completeCount = std::max(0, engine::KeyValueStore::Get().GetInt(CountKey(data->id), 0));
      data->completeValue = std::max(0, engine::KeyValueStore::Get().GetInt(ValueKey(data->id), 0));
      if (data->isAchievement) {
        // The raised goal is not stored but worked out from the reward count: a base of 10 with 2
        // rewards taken gives 30.
        data->taskNum = data->GoalFor(data->completeCount);
        AchiveTaskList.push_back(std::move(data));
      } else {
        DailyTaskList.push_back(std::move(data));
      }
    });
  } catch (const std::exception& e) {
    // The menu keeps working without tasks; what was read before the fault stays.
    engine::Log::Errorf(kTag, "task definitions unreadable: {}", e.what());
  }
}

void TaskManager::UpdateDailyTask() {
  const auto now = engine::Engine::Get().wallClock().Now();
  const std::string stored = engine::KeyValueStore::Get().GetString(kDailyTaskTimeKey, PlayerLocalData::kDefaultDateTime);
  std::optional<engine::WallClock::TimePoint> last = PlayerLocalData::ParseDateTime(stored);
  if (!last) {
    engine::Log::Warnf(kTag, "unreadable {} \"{}\"; the daily tasks start afresh", kDailyTaskTimeKey, stored);
    last = PlayerLocalData::ParseDateTime(PlayerLocalData::kDefaultDateTime);
  }
  // Calendar dates are compared, not elapsed time: 23:59 to 00:01 counts as a new day, while a
  // clock set back clears nothing.
  if (!(engine::WallClock::LocalDate(now) > engine::WallClock::LocalDate(*last))) return;
  engine::KeyValueStore::Get().SetString(kDailyTaskTimeKey, PlayerLocalData::FormatDateTime(now));
  for (const TaskDataPtr& task : DailyTaskList) {
    task->completeCount = 0;
    task->completeValue = 0;
    SaveData(*task);
  }
}

// Zero returns silently and a negative value is logged, both without a notification. Otherwise one
// notification follows after both lists are updated and stored, even if no task matched.
void TaskManager::AddCompValueByType(TaskData::TaskType type, int value) {
  if (value <= 0) {
    if (value < 0) engine::Log::Warnf(kTag, "negative progress {} ignored", value);
    return;
  }
  for (auto* list : {&AchiveTaskList, &DailyTaskList}) {
    for (const TaskDataPtr& task : *list) {
      if (task->taskType != type) continue;
      task->completeValue = SaturatedAdd(task->completeValue, value);
      SaveCompeletValue(*task);
    }
  }
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::TaskRedRefresh, this);
}

void TaskManager::Count(TaskData::TaskType type, int value) { Instance()->AddCompValueByType(type, value); }

// `oldBestStars` must be the best from before this run. With 3 stars, an old best of 2 adds 1,
// while an old best of 3 adds nothing.
void TaskManager::CountResult(int score, int stars, int oldBestStars, bool endless) {
  TaskManager* tasks = Instance();
  tasks->AddCompValueByType(TaskData::TaskType::SCORE, score);
  if (stars == 3 && oldBestStars <= 2) {
    tasks->AddCompValueByType(endless ? TaskData::TaskType::CROWN : TaskData::TaskType::STAR, 1);
  }
}

bool TaskManager::GetCanReward() const { return GetCanDailyTaskReward() || GetCanAchiveTaskReward(); }

bool TaskManager::GetCanDailyTaskReward() const {
  // Progress stays at or above the goal after the reward is taken, so the count must also still be
  // 0.
  return std::any_of(DailyTaskList.begin(), DailyTaskList.end(),
                     [](const TaskDataPtr& t) { return t->Reached() && t->completeCount == 0; });
}

bool TaskManager::GetCanAchiveTaskReward() const {
  // No count test is needed, since each reward raises the goal. With base 10 and progress 25,
  // rewards are due at 10 and 20, then the goal of 30 ends it.
  return std::any_of(AchiveTaskList.begin(), AchiveTaskList.end(), [](const TaskDataPtr& t) { return t->Reached(); });
}

// The sort is stable, so tasks with equal counts keep their order from the file.
void TaskManager::SortDailyTaskList() {
  std::stable_sort(DailyTaskList.begin(), DailyTaskList.end(),
                   [](const TaskDataPtr& a, const TaskDataPtr& b) { return a->completeCount < b->completeCount; });
}

TaskManager::RewardResult TaskManager::TakeReward(TaskData& data) {
  if (!data.Reached()) return RewardResult::BelowGoal;
  // The button is hidden once today's reward is taken; a second press must not pay again.
  if (!data.isAchievement && data.completeCount > 0) return RewardResult::AlreadyTaken;
  if (data.rewardType == TaskData::RewardType::COIN) {
    PlayerLocalData::SetCoin(SaturatedAdd(PlayerLocalData::Coin(), data.rewardNum));
  }
  // The count goes up before the goal is derived from it; progress is not reduced, so any surplus
  // counts toward an achievement's next goal.
  data.completeCount = SaturatedAdd(data.completeCount, 1);
  if (data.isAchievement) data.taskNum = data.GoalFor(data.completeCount);
  SaveData(data);
  return RewardResult::Taken;
}

void TaskManager::SaveData(const TaskData& data) {
  SaveCompeletValue(data);
  SaveCompeletCount(data);
}

void TaskManager::SaveCompeletValue(const TaskData& data) { engine::KeyValueStore::Get().SetInt(ValueKey(data.id), data.completeValue); }

void TaskManager::SaveCompeletCount(const TaskData& data) { engine::KeyValueStore::Get().SetInt(CountKey(data.id), data.completeCount); }

// Returns shared ownership of the listed task itself, so changes made through it show in the list.
TaskDataPtr TaskManager::FindTask(int id) const {
  for (const auto* list : {&AchiveTaskList, &DailyTaskList}) {
    for (const TaskDataPtr& task : *list) {
      if (task->id == id) return task;
    }
  }
  return nullptr;
}
