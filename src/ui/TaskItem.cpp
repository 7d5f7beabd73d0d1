/*
 * Builds one task row and keeps it in step with its task. Build creates the widgets once and
 * stores weak references to them; InitData attaches a task, and RefreshData redraws everything
 * from it, so a re-used row carries nothing over from its last task. A click on the button goes to
 * BtnGetClick, which asks TaskManager for the reward, redraws the row and posts events for the
 * other views.
 */
#include "ui/TaskItem.h"

#include <algorithm>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/TaskManager.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr int kDescribeSize = 26;
constexpr float kBarWidth = 330.0f;
const glm::vec4 kGold(1.0f, 0.85f, 0.3f, 1.0f);

}  // namespace

engine::GameObject* TaskItem::Build(engine::Transform* parent) {
  engine::GameObject* root =
      UiFactory::Node("TaskItem", parent ? parent->gameObject() : nullptr, {0.0f, 0.0f}, {640.0f, 140.0f});
  auto* item = root->AddComponent<TaskItem>();
  UiFactory::Picture("Bg", root, {0.0f, 0.0f}, {630.0f, 128.0f}, "ui_row");
  engine::Image* iconBg = UiFactory::Picture("IconBg", root, {-250.0f, 0.0f}, {100.0f, 100.0f}, "ui_disc");
  item->taskIcon = UiFactory::Picture("Icon", iconBg->gameObject(), {0.0f, 0.0f}, {60.0f, 60.0f}, "icon_task");
  item->describeText = UiFactory::Label("Describe", root, {-20.0f, 30.0f}, {340.0f, 40.0f}, "", kDescribeSize, glm::vec4(1.0f),
                                        engine::TextAnchor::MiddleLeft);
  engine::Image* barBg = UiFactory::Picture("ProgressBg", root, {-20.0f, -22.0f}, {kBarWidth, 30.0f}, "ui_bar_bg");
  engine::Image* bar = UiFactory::Picture("Progress", barBg->gameObject(), {0.0f, 0.0f}, {kBarWidth, 30.0f}, item->barSp[0]);
  bar->SetType(engine::Image::Type::Filled);
  bar->SetFillMethod(engine::Image::FillMethod::Horizontal);
  bar->SetFillAmount(0.0f);
  item->progressBar = bar;
  item->progressText = UiFactory::Label("ProgressText", barBg->gameObject(), {0.0f, 0.0f}, {kBarWidth, 30.0f}, "0/1", 20);

  item->rewardIcon = UiFactory::Picture("RewardIcon", root, {178.0f, 30.0f}, {36.0f, 36.0f}, "icon_coin");
  item->rewardText = UiFactory::Label("RewardNum", root, {226.0f, 30.0f}, {70.0f, 36.0f}, "0", 26, kGold,
                                      engine::TextAnchor::MiddleLeft);
  // The handler holds a Ref instead of the raw pointer, so a click after the row is destroyed does
  // nothing.
  engine::Ref<TaskItem> self(item);
  engine::Button* get = UiFactory::HandlerButton("BtnGetClick", root, {222.0f, -24.0f}, {150.0f, 60.0f}, item->btnSp[0],
                                                 "Claim", 26, [self] {
                                                   if (TaskItem* row = self.Get()) row->BtnGetClick();
                                                 });
  item->getBtn = get->gameObject();
  // Sits on the same spot as the button; RefreshData shows exactly one of the two.
  engine::Text* done = UiFactory::Label("Completed", root, {222.0f, -24.0f}, {160.0f, 60.0f}, "Completed", 26,
                                        glm::vec4(0.55f, 1.0f, 0.55f, 1.0f));
  done->SetFontStyle(engine::FontStyle::Bold);
  item->completedMark = done->gameObject();
  done->gameObject()->SetActive(false);
  return root;
}

std::string TaskItem::IconFor(TaskData::TaskType type) {
  switch (type) {
    case TaskData::TaskType::UNLOCKSONG:
      return "icon_lock";
    case TaskData::TaskType::SCORE:
      return "icon_rank";
    case TaskData::TaskType::VIDEO:
      return "icon_video";
    case TaskData::TaskType::REVIVE:
      return "icon_play";
    default:
      return "star_gold";
  }
}

void TaskItem::InitData(TaskDataPtr task, int index) {
  // The row keeps the pointer, so a later RefreshData reads the task's current values without
  // another InitData.
  data = std::move(task);
  idx = index;
  RefreshData();
}

void TaskItem::RefreshData() {
  if (!data) return;
  const TaskData& t = *data;
  const bool reached = t.Reached();
  // An achievement keeps its button whatever its count. A daily task has it while completeCount is
  // 0 and shows the completed mark from 1 on.
  const bool showButton = t.isAchievement || t.completeCount <= 0;
  if (engine::GameObject* button = getBtn.Get()) {
    button->SetActive(showButton);
    button->GetComponent<engine::Image>()->SetSprite(btnSp[reached ? 1 : 0]);
  }
  if (engine::GameObject* mark = completedMark.Get()) mark->SetActive(!showButton);
  if (engine::Image* bar = progressBar.Get()) {
    // 3 of 4 fills 0.75 of the bar, and 7 of 5 gives 1.4, which the clamp below cuts to 1, while
    // the text still reads "7/5". A target of 0 counts as full and avoids a division by zero.
    const float fill = t.taskNum > 0 ? static_cast<float>(t.completeValue) / static_cast<float>(t.taskNum) : 1.0f;
    bar->SetFillAmount(std::clamp(fill, 0.0f, 1.0f));
    bar->SetSprite(barSp[reached ? 1 : 0]);
  }
  if (engine::Text* text = progressText.Get()) {
    text->SetText(std::to_string(t.completeValue) + "/" + std::to_string(t.taskNum));
  }
  UiFactory::SetFittedText(describeText.Get(), t.Description(), kDescribeSize);
  if (engine::Text* text = rewardText.Get()) text->SetText(std::to_string(t.rewardNum));
  if (engine::Image* icon = rewardIcon.Get()) icon->SetSprite("icon_coin");
  if (engine::Image* icon = taskIcon.Get()) icon->SetSprite(IconFor(t.taskType));
}

void TaskItem::BtnGetClick() {
  if (!data) return;
  // An unreached task's button stays clickable, but a press only makes the click sound.
  if (!data->Reached()) {
    PanelTools::PlaySound(MusicName::btn);
    return;
  }
  const TaskManager::RewardResult result = TaskManager::Instance()->TakeReward(*data);
  // When the manager does not hand out the reward, the row is redrawn from the task and no tip or
  // event follows.
  if (result != TaskManager::RewardResult::Taken) {
    PanelTools::PlaySound(MusicName::btn);
    RefreshData();
    return;
  }
  if (data->rewardType == TaskData::RewardType::COIN) {
    PanelTools::PlaySound(MusicName::getgold);
    UIManager::Instance()->ShowTip("Got " + std::to_string(data->rewardNum) + " Coins.", 1.5f);
  }
  // Redrawn only after TakeReward, so the button or completed mark reflects the task as the
  // manager left it.
  RefreshData();
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
  // TaskPanel listens for this one and updates its tabs' red dots, since this may have been the
  // last waiting reward.
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::TaskRedRefresh, this);
}
