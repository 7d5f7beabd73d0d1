/*
 * Feeds the achievements or the daily tasks to the recycled list. ReloadData copies the manager's
 * list and has the base class lay out the rows, while RefreshItems redraws the shown rows without
 * changing that copy, so a new order needs another ReloadData.
 */
#include "ui/TaskListView.h"

#include "engine/core/GameObject.h"
#include "ui/TaskItem.h"
#include "meta/TaskManager.h"

void TaskListView::ReloadData(int type) {
  TaskManager* tasks = TaskManager::Instance();
  // A number other than 0 falls back to the daily tasks.
  kind = type == kAchievements ? kAchievements : kDaily;
  taskList = kind == kAchievements ? tasks->AchiveTaskList : tasks->DailyTaskList;
  listCount = static_cast<int>(taskList.size());
  InitView();
}

void TaskListView::SetItemData(engine::GameObject* row, int index) {
  if (index < 0 || index >= static_cast<int>(taskList.size())) return;
  if (TaskItem* item = row->GetComponent<TaskItem>()) item->InitData(taskList[static_cast<size_t>(index)], index);
}

std::vector<TaskItem*> TaskListView::ActiveItems() const {
  std::vector<TaskItem*> items;
  for (const auto& ref : ListItmes) {
    engine::GameObject* row = ref.Get();
    if (!row || !row->activeSelf()) continue;
    if (TaskItem* item = row->GetComponent<TaskItem>()) items.push_back(item);
  }
  return items;
}

void TaskListView::RefreshItems() {
  for (TaskItem* item : ActiveItems()) item->RefreshData();
}
