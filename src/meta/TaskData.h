#pragma once
#include <memory>
#include <optional>
#include <string>

#include "content/JsonText.h"

// One daily task or achievement: its definition from the task file and the progress kept for it.
class TaskData {
 public:
  enum class TaskType { UNLOCKSONG = 1, SCORE = 2, VIDEO = 3, REVIVE = 4, STAR = 5, CROWN = 6 };
  enum class RewardType { COIN = 1 };

  TaskType taskType = TaskType::SCORE;
  RewardType rewardType = RewardType::COIN;
  bool isAchievement = false;
  std::string describe;
  // The goal now; an achievement's grows with every reward taken.
  int taskNum = 1;
  int rewardNum = 0;
  int id = 0;
  int completeCount = 0;
  int completeValue = 0;
  // The goal of the file; an achievement's goal is this times (rewards taken + 1).
  int baseNum = 1;

  // One record of the task file; nothing (and the reason in `error`) when a member is missing,
  // not a whole number, or out of range.
  static std::optional<TaskData> FromRecord(const VorniskTools::JsonText::Value& record, std::string& error);

  bool Reached() const { return completeValue >= taskNum; }
  // The goal for the rewards taken so far, never past the largest int.
  int GoalFor(int rewardsTaken) const;
  // `describe` with "{0}" standing for the goal.
  std::string Description() const;
};

using TaskDataPtr = std::shared_ptr<TaskData>;
