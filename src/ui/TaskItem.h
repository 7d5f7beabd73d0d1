#pragma once
#include <array>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "meta/TaskData.h"

namespace engine {
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

// One row of the task list: icon, description, progress bar and text, reward and its button (or
// the "completed" mark of a daily task whose reward was taken today).
class TaskItem : public engine::Component {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  TaskDataPtr data;
  int idx = -1;
  engine::Ref<engine::Image> taskIcon;
  engine::Ref<engine::Text> describeText;
  engine::Ref<engine::Image> progressBar;
  engine::Ref<engine::Text> progressText;
  engine::Ref<engine::Image> rewardIcon;
  engine::Ref<engine::Text> rewardText;
  engine::Ref<engine::GameObject> getBtn;
  engine::Ref<engine::GameObject> completedMark;
  // Running, then reached looks of the bar and of the button.
  std::array<std::string, 2> barSp{"ui_bar_fill", "btn_green"};
  std::array<std::string, 2> btnSp{"btn_grey", "btn_orange"};

  void InitData(TaskDataPtr task, int index);
  void RefreshData();
  void BtnGetClick();

  // The icon of a task type: one each for types 1 to 4, one shared by stars and crowns.
  static std::string IconFor(TaskData::TaskType type);
};
