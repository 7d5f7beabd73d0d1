#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/PanelHost.h"
#include "engine/core/Component.h"
#include "ui/UIType.h"

class FocusNavigator;
class UIBase;

// Opens and closes panels by type. Each panel is built from its prefab "UIPanel/" + asset name on
// its first show, kept for the rest of the process, and placed under the manager's canvas. The
// back key (Escape, the mouse's back button) closes the panels of the stacked set in turn.
class UIManager : public engine::Component, public PanelHost {
 public:
  static inline const std::string uiPath = "UIPanel/";
  // Sorting order of the panel canvas: above the game's HUD.
  static constexpr int kSortingOrder = 50;

  // The manager; made on first use on a new object "UIManager" that survives scene loads.
  static UIManager* Instance();
  static bool HasInstance();

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  UIBase* ShowPanel(UIType type, bool aimation);
  void HidePanel(UIType type, bool aimation);
  void HideAllPanel(bool aimation);
  void ShowTip(const std::string& str, float time = 1.5f);
  bool IsActive(UIType panel) const;
  void PausePanel(UIType type);
  void ResumePanel(UIType type);
  // What the back key does; called by Update when the key went down this frame.
  void OnBackKey();
  // Enter: the top panel's default button (going on, accepting, retrying, playing), if it shows one.
  bool PressDefaultButton();
  // The shown panel drawn on top (tips aside, they take no input), or null when none is shown.
  UIBase* TopPanel() const;

  // The keyboard and controller focus over the buttons of the panel on top.
  FocusNavigator* Focus() const { return focus_; }

  // Every panel created so far, in creation order.
  const std::vector<std::pair<UIType, UIBase*>>& PanelDict() const { return panelDict; }
  UIBase* GetPanel(UIType type) const;
  template <class T>
  T* GetPanel(UIType type) const {
    return dynamic_cast<T*>(GetPanel(type));
  }
  // The stacked panels' types, bottom first.
  std::vector<UIType> StackTypes() const;
  // The shown panels' type names, in drawing order.
  std::vector<std::string> ShownPanelNames() const;

 private:
  UIBase* CreatePanel(UIType type);
  UIBase* TopShownPanel(UIType* typeOut) const;
  bool CloseTopOverlay();

  std::vector<std::pair<UIType, UIBase*>> panelDict;
  std::vector<std::pair<UIType, UIBase*>> panelStack;
  FocusNavigator* focus_ = nullptr;
 private:
  // Served to the layers below.
  void ShowHostedTip(const std::string& text, float seconds) override { ShowTip(text, seconds); }
  bool HasPanelOnTop() const override { return TopPanel() != nullptr; }
};
