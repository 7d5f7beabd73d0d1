/*
 * Turns one record of the task file into a checked TaskData and derives its goal and text.
 * FromRecord reads members through helpers that throw, and one catch turns a failure into the
 * error text. GoalFor only computes; its caller stores the result in taskNum, which Description
 * and Reached read.
 */
#include "meta/TaskData.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {
using VorniskTools::JsonText;

int IntMember(const JsonText::Value& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) throw std::runtime_error(std::string("no \"") + name + "\"");
  const std::optional<std::string> text = JsonText::ValueText(*it);
  if (!text) throw std::runtime_error(std::string("\"") + name + "\" is not a number");
  return JsonText::ToInt(*text);
}

std::string TextMember(const JsonText::Value& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) throw std::runtime_error(std::string("no \"") + name + "\"");
  std::optional<std::string> text = JsonText::ValueText(*it);
  if (!text) throw std::runtime_error(std::string("\"") + name + "\" is not text");
  return *text;
}
}  // namespace

std::optional<TaskData> TaskData::FromRecord(const JsonText::Value& record, std::string& error) {
  if (!record.is_object()) {
    error = "a task is not an object";
    return std::nullopt;
  }
  try {
    TaskData data;
    data.id = IntMember(record, "id");
    data.describe = TextMember(record, "sec");
    data.baseNum = IntMember(record, "taskNum");
    data.rewardNum = IntMember(record, "rewardNum");
    // Only the text "1" makes an achievement; other text makes a daily task.
    data.isAchievement = TextMember(record, "isAchievement") == "1";
    // Stays a plain int until the range check below, so a number outside 1 to 6 is refused before
    // it becomes a TaskType.
    const int type = IntMember(record, "type");
    data.rewardType = static_cast<RewardType>(IntMember(record, "rewardType"));
    // A goal below 1 would be reached before anything is counted, and pay again on every press.
    if (data.baseNum < 1) throw std::runtime_error("goal below 1");
    if (data.rewardNum < 0) throw std::runtime_error("negative reward");
    if (type < static_cast<int>(TaskType::UNLOCKSONG) || type > static_cast<int>(TaskType::CROWN)) {
      throw std::runtime_error("unknown type " + std::to_string(type));
    }
    data.taskType = static_cast<TaskType>(type);
    data.taskNum = data.baseNum;
    return data;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Multiplies in long long so the product can't wrap: a base of 1,000,000,000 with 2 rewards taken
// gives 3,000,000,000, cut to 2,147,483,647. A negative count is treated as 0.
int TaskData::GoalFor(int rewardsTaken) const {
  const long long goal = static_cast<long long>(baseNum) * (static_cast<long long>(std::max(rewardsTaken, 0)) + 1);
  return goal > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(goal);
}

std::string TaskData::Description() const {
  std::string out = describe;
  const std::string goal = std::to_string(taskNum);
  // The search resumes behind the inserted digits, so a text may hold the placeholder more than
  // once.
  for (size_t at = out.find("{0}"); at != std::string::npos; at = out.find("{0}", at + goal.size())) {
    out.replace(at, 3, goal);
  }
  return out;
}
