#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "meta/TaskData.h"

// The daily tasks and achievements: their definitions from the built-in "GameData/task", the
// progress kept for each in the key-value store, the counting of what the game reports, and
// whether a reward is waiting. One per process: created on first use as a persistent object
// named "TaskManager"; the daily tasks are cleared then if a new calendar day has begun.
class TaskManager : public engine::Component {
 public:
  static inline const std::string kTaskResource = "GameData/task";
  static inline const std::string kDailyTaskTimeKey = "DailyTaskTime";

  static TaskManager* Instance();
  static bool HasInstance();

  std::vector<TaskDataPtr> DailyTaskList;
  std::vector<TaskDataPtr> AchiveTaskList;

  void Awake() override;
  void OnDestroy() override;

  // Adds `value` to every task of `type`, with no ceiling, stores it and posts TaskRedRefresh.
  void AddCompValueByType(TaskData::TaskType type, int value);
  // The shortcut for the reporters: counts through the instance (created if needed).
  static void Count(TaskData::TaskType type, int value);
  // A finished run: its score, and a first 3 stars (3 crowns for an endless level) of the level.
  static void CountResult(int score, int stars, int oldBestStars, bool endless);

  bool GetCanReward() const;
  bool GetCanDailyTaskReward() const;
  bool GetCanAchiveTaskReward() const;
  // Rewards not yet taken today first.
  void SortDailyTaskList();

  enum class RewardResult { BelowGoal, AlreadyTaken, Taken };
  // Takes the reward of a task: coins for COIN, one more reward counted, an achievement's goal
  // raised, all stored. A daily task pays once a day; nothing is paid below the goal.
  RewardResult TakeReward(TaskData& data);

  void SaveData(const TaskData& data);
  void SaveCompeletValue(const TaskData& data);
  void SaveCompeletCount(const TaskData& data);

  void LoadData();
  void UpdateDailyTask();

  // The task of that id in either list, or null.
  TaskDataPtr FindTask(int id) const;

  static std::string CountKey(int id) { return "TaskCompleteCount" + std::to_string(id); }
  static std::string ValueKey(int id) { return "TaskCompleteValue" + std::to_string(id); }
};
