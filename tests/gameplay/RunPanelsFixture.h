#pragma once
#include <string>
#include <vector>

#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
#include "gameplay/GameplayFixture.h"
#include "gameplay/Run.h"
#include "base/Analytics.h"
#include "ui/TipPanel.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"

// The game scene with the real panel manager: the controller's panels are shown, not recorded,
// and buttons are pressed with real pointer events at their centres.
class RunPanelsFixture : public GameplayFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    GameplayFixture::SetUp();
    game->panelOpener = nullptr;
    ui = UIManager::Instance();
    Analytics::SetSink([this](const AnalyticsEvent& e) { events.push_back(e.name); });
    runner.Step();
  }
  void TearDown() override { Analytics::Reset(); }

  static engine::GameObject* Child(engine::GameObject* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->name() == name) return root;
    for (engine::Transform* child : root->transform().children()) {
      if (engine::GameObject* found = Child(child->gameObject(), name)) return found;
    }
    return nullptr;
  }
  engine::GameObject* InPanel(UIType type, const std::string& name) const {
    UIBase* panel = ui->GetPanel(type);
    return panel ? Child(panel->gameObject(), name) : nullptr;
  }
  // The screen point of a local point of a UI element (its centre by default).
  static glm::vec2 ScreenAt(engine::GameObject* object, glm::vec2 local = glm::vec2(0.0f)) {
    return engine::RectTransformUtility::LocalPointToScreenPoint(*engine::RectTransform::Of(object), local);
  }
  // A real press and release at the centre of the panel's button named `handler`.
  void Press(UIType type, const std::string& handler) {
    engine::GameObject* button = InPanel(type, handler);
    ASSERT_NE(button, nullptr) << handler;
    ASSERT_TRUE(button->activeInHierarchy()) << handler << " is hidden";
    const glm::vec2 at = ScreenAt(button);
    engine::EventSystem::Get().PointerDown(at);
    runner.Step();
    engine::EventSystem::Get().PointerUp(at);
    runner.Step();
  }
  // A real tap at a fraction of a strip's width (0 its left edge, 1 its right).
  void TapStrip(engine::GameObject* strip, float fraction) {
    const float w = engine::RectTransform::Of(strip)->rect().width;
    const glm::vec2 at = ScreenAt(strip, {-w / 2.0f + fraction * w, 0.0f});
    engine::EventSystem::Get().PointerDown(at);
    runner.Step();
    engine::EventSystem::Get().PointerUp(at);
    runner.Step();
  }
  std::string TipText() const {
    auto* tip = ui->GetPanel<TipPanel>(UIType::TIP);
    return tip && tip->IsShown() ? tip->tipText.Get()->text() : "";
  }
  bool Sent(const std::string& name) const {
    for (const std::string& e : events) {
      if (e == name) return true;
    }
    return false;
  }
  // Loses every hit point of a started run and waits for the controller's decision.
  void LoseAllHitPoints() {
    while (game->run().HP > 0) {
      game->run().IsImmune = false;
      LoseHp();
    }
    runner.RunFor(2.1);
  }

  UIManager* ui = nullptr;
  std::vector<std::string> events;
};
