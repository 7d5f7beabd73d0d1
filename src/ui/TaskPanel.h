#pragma once
#include <array>
#include <string>

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

class TaskListView;

// The TASK panel: achievements and daily tasks in two tabs over one recycled list, each tab with
// the red dot of a reward waiting in it.
class TaskPanel : public UIBase {
 public:
  // The prefab "UIPanel/TaskPanel".
  static engine::GameObject* Build(engine::Transform* parent);

  static constexpr int kAchievements = 0;
  static constexpr int kDaily = 1;

  int curType = kDaily;
  // Index 0 the achievements tab, 1 the daily tab.
  std::array<engine::Ref<engine::Image>, 2> tabBtn;
  std::array<engine::Ref<engine::Text>, 2> tabTitle;
  std::array<engine::Ref<engine::Image>, 2> tabIcon;
  std::array<engine::Ref<engine::GameObject>, 2> tabRed;
  // Normal, then selected looks of a tab and of its icon.
  std::array<std::string, 2> tabSp{"tab_off", "tab_on"};
  std::array<std::string, 2> achiveIconSp{"icon_crown", "star_gold"};
  std::array<std::string, 2> dailyIconSp{"icon_daily", "icon_task"};
  engine::Ref<TaskListView> listView;

  void Start() override;
  void OnDestroy() override;
  void RefreshUI() override;
  void RefreshRed();
  void ShowType(int type);
  void CloseClick();
  void AchiveBtnClick() { ShowType(kAchievements); }
  void DailyBtnClick() { ShowType(kDaily); }

 private:
  bool listening_ = false;
};
