// Task definitions ("GameData/task") as TaskData reads them: refused with a reason or read with a
// goal of at least one, and goals and descriptions that never overflow.
#include <exception>
#include <string>

#include "FuzzEngine.h"
#include "content/JsonText.h"
#include "meta/TaskData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VorniskTools::JsonText::Value list;
  try {
    list = VorniskTools::JsonText::Parse(FuzzText(data, size));
  } catch (const std::exception&) {
    return 0;
  }
  if (!list.is_array()) return 0;
  for (const auto& record : list) {
    std::string error;
    const std::optional<TaskData> task = TaskData::FromRecord(record, error);
    if (!task) {
      if (error.empty()) __builtin_trap();
      continue;
    }
    for (int taken : {0, 1, 1000, 2147483647}) {
      if (task->GoalFor(taken) < 1) __builtin_trap();
    }
    (void)task->Description();
  }
  return 0;
}
