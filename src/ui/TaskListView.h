#pragma once
#include <vector>

#include "meta/TaskData.h"
#include "ui/LoopScrollContent.h"

class TaskItem;

// The task rows of the task panel in the recycled list: 0 the achievements, 1 the daily tasks.
class TaskListView : public LoopScrollContent {
 public:
  enum Kind { kAchievements = 0, kDaily = 1 };

  std::vector<TaskDataPtr> taskList;
  int kind = kDaily;

  void ReloadData(int type) override;
  void SetItemData(engine::GameObject* row, int index) override;
  // The rows shown now.
  std::vector<TaskItem*> ActiveItems() const;
  void RefreshItems();
};
