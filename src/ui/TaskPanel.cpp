#include "ui/TaskPanel.h"

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/TaskItem.h"
#include "ui/TaskListView.h"
#include "meta/TaskManager.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr float kFrameWidth = 680.0f;
constexpr float kFrameHeight = 1040.0f;
constexpr float kRowHeight = 140.0f;
const glm::vec4 kTitleColour(49.0f / 255.0f, 34.0f / 255.0f, 133.0f / 255.0f, 1.0f);

engine::GameObject* Tab(TaskPanel* panel, int type, const std::string& handler, const std::string& title, float x,
                        engine::GameObject* frame, std::function<void()> onClick) {
  engine::Button* tab = UiFactory::HandlerButton(handler, frame, {x, 390.0f}, {300.0f, 84.0f}, panel->tabSp[0], "", 0,
                                                 std::move(onClick));
  const auto i = static_cast<size_t>(type);
  panel->tabBtn[i] = tab->gameObject()->GetComponent<engine::Image>();
  engine::Image* icon = UiFactory::Picture("Icon", tab->gameObject(), {-112.0f, 0.0f}, {46.0f, 46.0f},
                                           type == TaskPanel::kAchievements ? panel->achiveIconSp[0] : panel->dailyIconSp[0]);
  icon->SetRaycastTarget(false);
  panel->tabIcon[i] = icon;
  engine::Text* label = UiFactory::Label("Title", tab->gameObject(), {26.0f, 0.0f}, {216.0f, 60.0f}, title, 27, kTitleColour);
  label->SetFontStyle(engine::FontStyle::Bold);
  panel->tabTitle[i] = label;
  engine::Image* red = UiFactory::Picture("RedDot", tab->gameObject(), {140.0f, 34.0f}, {26.0f, 26.0f}, "red_dot");
  red->SetRaycastTarget(false);
  red->gameObject()->SetActive(false);
  panel->tabRed[i] = red->gameObject();
  return tab->gameObject();
}
}  // namespace

engine::GameObject* TaskPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<TaskPanel>("TaskPanel", parent, {kFrameWidth, kFrameHeight});
  TaskPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  engine::Ref<TaskPanel> self(panel);
  const auto call = [self](void (TaskPanel::*handler)()) {
    return [self, handler] {
      if (TaskPanel* p = self.Get()) (p->*handler)();
    };
  };

  engine::Text* heading = UiFactory::Label("Heading", frame, {0.0f, 470.0f}, {420.0f, 64.0f}, "Tasks", 44);
  heading->SetFontStyle(engine::FontStyle::Bold);
  Tab(panel, kAchievements, "AchiveBtnClick", "Achievements", -155.0f, frame, call(&TaskPanel::AchiveBtnClick));
  Tab(panel, kDaily, "DailyBtnClick", "Daily", 155.0f, frame, call(&TaskPanel::DailyBtnClick));

  engine::GameObject* viewport = UiFactory::Node("ScrollView", frame, {0.0f, -60.0f}, {kFrameWidth - 30.0f, 820.0f});
  engine::GameObject* content = UiFactory::ScrollContent(viewport, 0.3f, {640.0f, kRowHeight});
  auto* list = content->AddComponent<TaskListView>();
  list->itemSizeDelta = {640.0f, kRowHeight};
  list->itemTemplate = [](engine::Transform* row) { return TaskItem::Build(row); };
  list->BindScrollView(viewport);
  panel->listView = list;

  engine::Button* close = UiFactory::HandlerButton("CloseClick", frame, {300.0f, 480.0f}, {76.0f, 76.0f}, "btn_red", "", 0,
                                                   call(&TaskPanel::CloseClick));
  UiFactory::Picture("Icon", close->gameObject(), {0.0f, 0.0f}, {44.0f, 44.0f}, "icon_close");
  parts.root->SetActive(false);
  return parts.root;
}

void TaskPanel::Start() {
  if (listening_) return;
  listening_ = true;
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::TaskRedRefresh, this, [self = engine::Ref<TaskPanel>(this)](engine::Component*) {
    if (TaskPanel* panel = self.Get()) panel->RefreshRed();
  });
}

void TaskPanel::OnDestroy() { EventManager<MainSceneEvent>::RemoveListener(this); }

void TaskPanel::RefreshUI() {
  RefreshRed();
  TaskManager::Instance()->SortDailyTaskList();
  ShowType(kDaily);
}

void TaskPanel::RefreshRed() {
  TaskManager* tasks = TaskManager::Instance();
  if (engine::GameObject* dot = tabRed[kAchievements].Get()) dot->SetActive(tasks->GetCanAchiveTaskReward());
  if (engine::GameObject* dot = tabRed[kDaily].Get()) dot->SetActive(tasks->GetCanDailyTaskReward());
}

void TaskPanel::ShowType(int type) {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  curType = type == kAchievements ? kAchievements : kDaily;
  for (int i = 0; i < 2; ++i) {
    const bool selected = i == curType;
    const auto at = static_cast<size_t>(i);
    if (engine::Image* tab = tabBtn[at].Get()) tab->SetSprite(tabSp[selected ? 1 : 0]);
    if (engine::Text* title = tabTitle[at].Get()) title->SetColor(selected ? glm::vec4(1.0f) : kTitleColour);
    const auto& icons = i == kAchievements ? achiveIconSp : dailyIconSp;
    if (engine::Image* icon = tabIcon[at].Get()) icon->SetSprite(icons[selected ? 1 : 0]);
  }
  if (TaskListView* list = listView.Get()) list->ReloadData(curType);
}

void TaskPanel::CloseClick() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::TASK, true);
}
