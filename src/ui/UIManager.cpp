#include "ui/UIManager.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/LayerMask.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Gamepad.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "platform/RewardVideoView.h"
#include "player/InputBindings.h"
#include "ui/ControlsPanel.h"
#include "ui/FocusNavigator.h"
#include "ui/RatePanel.h"
#include "ui/ThemePanel.h"
#include "ui/TipPanel.h"
#include "ui/UIBase.h"
#include "ui/UIPanels.h"

namespace {
constexpr const char* kTag = "UI";

// A function-local static is built on the first call, so the reference is ready however early it
// is asked for.
engine::Ref<UIManager>& Current() {
  static engine::Ref<UIManager> current;
  return current;
}

std::string Describe(UIType type) { return std::string(UITypes::Name(type)); }
}  // namespace

UIManager* UIManager::Instance() {
  if (UIManager* manager = Current().Get()) return manager;
  engine::GameObject* root = engine::GameObject::Create("UIManager");
  root->SetLayer(engine::LayerMask::kUI);
  root->AddComponent<engine::RectTransform>();
  root->AddComponent<engine::Canvas>()->SetSortingOrder(kSortingOrder);
  engine::DontDestroyOnLoad(root);
  auto* manager = root->AddComponent<UIManager>();
  Current() = engine::Ref<UIManager>(manager);
  return manager;
}

bool UIManager::HasInstance() { return Current().Get() != nullptr; }

void UIManager::Awake() {
  if (!Current().Get()) Current() = engine::Ref<UIManager>(this);
  if (Current().Get() == this) PanelHost::Serve(this, this);
  UIPanels::RegisterAll();
  focus_ = gameObject()->AddComponent<FocusNavigator>();
}

void UIManager::OnDestroy() {
  if (Current().Get() == this) Current() = engine::Ref<UIManager>();
  PanelHost::Retire(this);
}

void UIManager::Update() {
  InputBindings::NoteInput();
  // A controls row waiting for its new key takes the frame's keys alone.
  if (ControlsPanel* controls = ControlsPanel::Capturing()) {
    controls->ReadCapture();
    return;
  }
  using Action = InputBindings::Action;
  if (RewardVideoView* video = RewardVideoView::Find(); video && video->IsPlaying()) {
    // The panels below a video take no keys: Enter or a focus step would press their buttons
    // (the plain gift, the results' next level) while the video's reward is still to come.
    if (InputBindings::Pressed(Action::Back) || InputBindings::Pressed(Action::Confirm)) OnBackKey();
    return;
  }
  if (InputBindings::Pressed(Action::Back)) OnBackKey();
  if (InputBindings::Pressed(Action::Confirm)) {
    // The focused button once the keys have moved the focus, the panel's default one before.
    if (!focus_ || !focus_->PressFocused()) PressDefaultButton();
  }
  if (focus_) focus_->ReadInput();
}

namespace {
// What Enter presses on a panel, first match first: buttons are named after their handlers.
constexpr const char* kDefaultHandlers[] = {"AcceptTouch", "Redownload",   "GamePlayNext", "GameAgain",
                                            "PlayGameBtnClick", "NoNowClick", "CloseClick"};

// Searches depth-first in child order. An inactive child is skipped with its whole subtree. A name
// match that is not an interactable button does not end the search: its own children and later
// siblings are still tried.
engine::Button* FindPressable(engine::Transform& root, const std::string& name) {
  for (engine::Transform* child : root.children()) {
    engine::GameObject* object = child->gameObject();
    if (!object->activeInHierarchy()) continue;
    if (object->name() == name) {
      auto* button = object->GetComponent<engine::Button>();
      if (button && button->IsInteractable()) return button;
    }
    if (engine::Button* found = FindPressable(*child, name)) return found;
  }
  return nullptr;
}
}  // namespace

// Sibling indices can be compared because CreatePanel puts the panels under one parent: with MAIN
// at 2 and DAILY at 5, DAILY is returned. With nothing shown the result is null and typeOut still
// gets TIP, so callers must test the pointer.
UIBase* UIManager::TopShownPanel(UIType* typeOut) const {
  UIBase* top = nullptr;
  UIType topType = UIType::TIP;
  for (const auto& [type, panel] : panelDict) {
    if (type == UIType::TIP || !panel->gameObject()->activeSelf()) continue;
    if (!top || panel->transform()->GetSiblingIndex() > top->transform()->GetSiblingIndex()) {
      top = panel;
      topType = type;
    }
  }
  if (typeOut) *typeOut = topType;
  return top;
}

// A panel opened over the menu that is not on the stack (daily challenge, download, exit prompt...)
// closes on the back key as its own close button would, rather than stacking the exit prompt on it.
bool UIManager::CloseTopOverlay() {
  if (!IsActive(UIType::MAIN)) return false;
  UIType type = UIType::TIP;
  UIBase* top = TopShownPanel(&type);
  // With one of these screens itself on top there is no overlay to close; false lets OnBackKey go
  // on to the rate panel.
  if (!top || type == UIType::MAIN || type == UIType::GAMEOVER || type == UIType::BATTLEEND) return false;
  engine::Button* close = FindPressable(top->gameObject()->transform(), "CloseClick");
  if (!close) return false;
  close->onClick.Invoke();
  return true;
}

UIBase* UIManager::TopPanel() const { return TopShownPanel(nullptr); }

bool UIManager::PressDefaultButton() {
  UIBase* top = TopShownPanel(nullptr);
  if (!top) return false;
  if (const char* own = top->DefaultHandler()) {
    if (engine::Button* button = FindPressable(top->gameObject()->transform(), own)) {
      button->onClick.Invoke();
      return true;
    }
  }
  // The outer loop runs over the names, so priority beats position in the tree: a GamePlayNext
  // button wins over a CloseClick that comes earlier among the children.
  for (const char* handler : kDefaultHandlers) {
    if (engine::Button* button = FindPressable(top->gameObject()->transform(), handler)) {
      button->onClick.Invoke();
      return true;
    }
  }
  return false;
}

UIBase* UIManager::GetPanel(UIType type) const {
  for (const auto& [t, panel] : panelDict) {
    if (t == type) return panel;
  }
  return nullptr;
}

UIBase* UIManager::CreatePanel(UIType type) {
  const std::string& asset = UITypes::AssetNames()[static_cast<size_t>(type)];
  engine::GameObject* object = engine::Resources::InstantiatePrefab(uiPath + asset, &transform()->gameObject()->transform());
  UIBase* panel = object ? object->GetComponent<UIBase>() : nullptr;
  // A failed build is logged but not recorded, so the next show of this type tries again.
  if (!panel) {
    engine::Log::Errorf(kTag, "no panel template {}{}", uiPath, asset);
    if (object) engine::Destroy(object);
    return nullptr;
  }
  object->SetLayerRecursively(engine::LayerMask::kUI);
  panelDict.emplace_back(type, panel);
  return panel;
}

UIBase* UIManager::ShowPanel(UIType type, bool aimation) {
  UIBase* panel = GetPanel(type);
  if (!panel) panel = CreatePanel(type);
  if (!panel) return nullptr;
  if (UITypes::IsStacked(type)) {
    // A panel shown again moves to the top: one entry per panel, so one back press closes it.
    std::erase_if(panelStack, [panel](const auto& entry) { return entry.second == panel; });
    panelStack.emplace_back(type, panel);
  }
  panel->OnShow(aimation);
  engine::Log::Info(kTag, "显示:" + Describe(type));
  return panel;
}

void UIManager::HidePanel(UIType type, bool aimation) {
  UIBase* panel = GetPanel(type);
  if (UITypes::IsStacked(type)) {
    // The panel's own entry leaves the stack, wherever it stands, so no stale entry stays.
    const auto entry = std::find_if(panelStack.rbegin(), panelStack.rend(),
                                    [panel](const auto& e) { return e.second == panel; });
    if (entry == panelStack.rend() && !(panel && panel->IsShown())) return;
    if (panel) panel->OnHide(aimation);
    if (entry != panelStack.rend()) panelStack.erase(std::next(entry).base());
    if (!panelStack.empty()) panelStack.back().second->OnResume();
  } else if (panel) {
    panel->OnHide(aimation);
  } else {
    // Hiding a panel that was never shown is a caller's mistake; nothing to hide.
    engine::Log::Warnf(kTag, "hide of {} that was never shown", Describe(type));
    return;
  }
  engine::Log::Info(kTag, "隐藏界面:" + Describe(type));
}

void UIManager::HideAllPanel(bool aimation) {
  // A copy: a panel's hide may open another.
  const auto panels = panelDict;
  // Every panel goes, so does every back-key entry: a run left for the menu leaves none behind.
  panelStack.clear();
  for (const auto& [type, panel] : panels) panel->OnHide(aimation);
}

void UIManager::ShowTip(const std::string& str, float time) {
  engine::Log::Info(kTag, "tip: " + str);
  // The show comes first because the first tip also builds the panel; SetText then sizes the
  // bubble and restarts its countdown.
  auto* tip = dynamic_cast<TipPanel*>(ShowPanel(UIType::TIP, true));
  if (tip) tip->SetText(str, time);
}

bool UIManager::IsActive(UIType type) const {
  UIBase* panel = GetPanel(type);
  return panel && panel->gameObject()->activeSelf();
}

void UIManager::PausePanel(UIType type) {
  if (UIBase* panel = GetPanel(type)) panel->OnPause();
}

void UIManager::ResumePanel(UIType type) {
  if (UIBase* panel = GetPanel(type)) panel->OnResume();
}

void UIManager::OnBackKey() {
  // A video on screen is on top of every panel: it plays on until its reward is earned, then the
  // key closes it as its own button would (the reward goes out).
  if (RewardVideoView* video = RewardVideoView::Find(); video && video->IsPlaying()) {
    if (video->earned()) video->CloseVideo();
    return;
  }
  // Entries of panels hidden meanwhile by other means are dropped, not hidden a second time.
  while (!panelStack.empty() && !panelStack.back().second->IsShown()) panelStack.pop_back();
  if (!panelStack.empty()) {
    UIBase* top = panelStack.back().second;
    panelStack.pop_back();
    top->OnHide(true);
    if (!panelStack.empty()) panelStack.back().second->OnResume();
    return;
  }
  // The theme shop replaces the menu, so going back means the menu again.
  if (auto* themes = GetPanel<ThemePanel>(UIType::THEME_MAIN); themes && IsActive(UIType::THEME_MAIN)) {
    themes->CloseClick();
    return;
  }
  if (CloseTopOverlay()) return;
  if (IsActive(UIType::MAIN) || IsActive(UIType::BATTLEEND) || IsActive(UIType::GAMEOVER)) {
    if (auto* rate = dynamic_cast<RatePanel*>(ShowPanel(UIType::RATE, true))) rate->SetIsExit(true);
  }
}

std::vector<UIType> UIManager::StackTypes() const {
  std::vector<UIType> out;
  for (const auto& [type, panel] : panelStack) out.push_back(type);
  return out;
}

std::vector<std::string> UIManager::ShownPanelNames() const {
  std::vector<std::pair<int, std::string>> shown;
  for (const auto& [type, panel] : panelDict) {
    if (panel->gameObject()->activeSelf()) {
      shown.emplace_back(panel->gameObject()->transform().GetSiblingIndex(), std::string(UITypes::Name(type)));
    }
  }
  // Pairs sort by sibling index first, and the lowest is drawn first; the name only breaks a tie.
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> out;
  for (auto& [index, name] : shown) out.push_back(std::move(name));
  return out;
}
