/*
 * Runs the task panel: two tabs over one recycled list. Build loads the layout, wires its handlers
 * and attaches the list; RefreshUI then updates the red dots and opens the daily tab. ShowType
 * restyles both tabs and reloads the list. After Start, a reward taken in a row comes back as a
 * TaskRedRefresh event and updates the dots.
 */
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
#include "ui/PanelLayout.h"

namespace {
// Shared by the scroll content and the list's item size, and equal to the height TaskItem::Build
// gives a row; the three have to change together.
constexpr float kRowHeight = 140.0f;
const glm::vec4 kTitleColour(49.0f / 255.0f, 34.0f / 255.0f, 133.0f / 255.0f, 1.0f);

// The layout's tab `handler` as the panel's tab `type`; its red dot shows only once a reward waits.
void FindTab(TaskPanel* panel, int type, const std::string& handler, engine::GameObject* frame) {
  // The tab object is found by its handler's name. If it or one of its children is missing, the
  // matching reference stays empty, and the code that uses it later skips it.
  engine::GameObject* tab = PanelLayout::ObjectAt(frame, handler);
  if (!tab) return;
  const auto i = static_cast<size_t>(type);
  panel->tabBtn[i] = tab->GetComponent<engine::Image>();
  if (engine::GameObject* icon = PanelLayout::ObjectAt(tab, "Icon")) panel->tabIcon[i] = icon->GetComponent<engine::Image>();
  panel->tabTitle[i] = PanelLayout::TextAt(tab, "Title");
  if (engine::GameObject* red = PanelLayout::ObjectAt(tab, "RedDot")) {
    red->SetActive(false);
    panel->tabRed[i] = red;
  }
}
}  // namespace

engine::GameObject* TaskPanel::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/TaskPanel").Build<TaskPanel>(parent, [](TaskPanel* panel) {
    engine::Ref<TaskPanel> self(panel);
    // Turns a member function into a layout callback; the weak reference makes the call do nothing
    // once the panel is gone.
    const auto call = [self](void (TaskPanel::*handler)()) {
      return [self, handler] {
        if (TaskPanel* p = self.Get()) (p->*handler)();
      };
    };
    return PanelLayout::Handlers{{"AchiveBtnClick", call(&TaskPanel::AchiveBtnClick)},
                                 {"DailyBtnClick", call(&TaskPanel::DailyBtnClick)},
                                 {"CloseClick", call(&TaskPanel::CloseClick)}};
  });
  TaskPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  FindTab(panel, kAchievements, "AchiveBtnClick", frame);
  FindTab(panel, kDaily, "DailyBtnClick", frame);

  if (engine::GameObject* viewport = PanelLayout::ObjectAt(frame, "ScrollView")) {
    engine::GameObject* content = UiFactory::ScrollContent(viewport, 0.3f, {640.0f, kRowHeight});
    auto* list = content->AddComponent<TaskListView>();
    list->itemSizeDelta = {640.0f, kRowHeight};
    // Rows are made by this template, so each carries the TaskItem that SetItemData looks for.
    list->itemTemplate = [](engine::Transform* row) { return TaskItem::Build(row); };
    list->BindScrollView(viewport);
    panel->listView = list;
  }
  parts.root->SetActive(false);
  return parts.root;
}

void TaskPanel::Start() {
  // The flag keeps a repeated call from adding a second listener.
  if (listening_) return;
  listening_ = true;
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::TaskRedRefresh, this, [self = engine::Ref<TaskPanel>(this)](engine::Component*) {
    if (TaskPanel* panel = self.Get()) panel->RefreshRed();
  });
}

// Listeners are registered under this panel as owner, so one call takes them off.
void TaskPanel::OnDestroy() { EventManager<MainSceneEvent>::RemoveListener(this); }

void TaskPanel::RefreshUI() {
  RefreshRed();
  // Must come before ShowType: the list view copies the daily tasks on reload, so a later sort
  // would not reach the rows.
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
  // Forces the type to one of the two tabs, which keeps the comparison below and the reload in
  // agreement.
  curType = type == kAchievements ? kAchievements : kDaily;
  for (int i = 0; i < 2; ++i) {
    const bool selected = i == curType;
    const auto at = static_cast<size_t>(i);
    if (engine::Image* tab = tabBtn[at].Get()) tab->SetSprite(tabSp[selected ? 1 : 0]);
    if (engine::Text* title = tabTitle[at].Get()) title->SetColor(selected ? glm::vec4(1.0f) : kTitleColour);
    const auto& icons = i == kAchievements ? achiveIconSp : dailyIconSp;
    if (engine::Image* icon = tabIcon[at].Get()) icon->SetSprite(icons[selected ? 1 : 0]);
  }
  // Reloads even when the tab was already chosen, so pressing it again fetches the current tasks.
  if (TaskListView* list = listView.Get()) list->ReloadData(curType);
}

void TaskPanel::CloseClick() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::TASK, true);
}
