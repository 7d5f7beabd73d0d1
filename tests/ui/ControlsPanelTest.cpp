#include <gtest/gtest.h>

#include <string>

#include "engine/ui/EventSystem.h"
#include "engine/ui/ScriptedGamepad.h"
#include "engine/ui/Text.h"
#include "gameplay/RunPanelsFixture.h"
#include "player/InputBindings.h"
#include "ui/ControlsPanel.h"
#include "ui/SettingPanel.h"

namespace {

using Action = InputBindings::Action;
using engine::KeyCode;

class ControlsPanelTest : public RunPanelsFixture {
 protected:
  static constexpr double kOpening = 0.4;
  ControlsPanel* Open() {
    ui->ShowPanel(UIType::SETTING, true);
    ui->GetPanel<SettingPanel>(UIType::SETTING)->SetIsGameing(false);
    runner.RunFor(kOpening);
    Press(UIType::SETTING, "OpenControls");
    runner.RunFor(kOpening);
    return ui->GetPanel<ControlsPanel>(UIType::CONTROLS);
  }
  // A press of one row's button (rows share their buttons' handler names).
  void PressInRow(const std::string& row, const std::string& handler) {
    engine::GameObject* button = Child(InPanel(UIType::CONTROLS, row), handler);
    ASSERT_NE(button, nullptr) << row << "/" << handler;
    const glm::vec2 at = ScreenAt(button);
    engine::EventSystem::Get().PointerDown(at);
    runner.Step();
    engine::EventSystem::Get().PointerUp(at);
    runner.Step();
  }
  void Key(KeyCode key) {
    engine::EventSystem::Get().InjectKey(key, true);
    if (key == KeyCode::Escape) engine::EventSystem::Get().InjectKey(KeyCode::Back, true);
    runner.Step();
    engine::EventSystem::Get().InjectKey(key, false);
    if (key == KeyCode::Escape) engine::EventSystem::Get().InjectKey(KeyCode::Back, false);
    runner.Step();
  }
  static std::string TextOf(const engine::Ref<engine::Text>& text) { return text.Get() ? text.Get()->text() : ""; }
  static size_t I(Action a) { return static_cast<size_t>(a); }
};

// A row pressed waits for a key, which becomes its action's; the key pressed is not also read
// by the panels (Enter does not press, Esc cancels without closing the page); a swap says which.
TEST_F(ControlsPanelTest, ARowTakesTheNextKeyAndTheKeysPressedDoNothingElse) {
  ControlsPanel* panel = Open();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(ui->IsActive(UIType::CONTROLS));
  EXPECT_EQ(TextOf(panel->keyTexts[I(Action::AimLeft)]), "\u2190");
  EXPECT_EQ(TextOf(panel->buttonTexts[I(Action::Pause)]), "Start");

  PressInRow("BindAimLeft", "RebindKey");
  ASSERT_TRUE(panel->capture().has_value());
  EXPECT_EQ(TextOf(panel->keyTexts[I(Action::AimLeft)]), "...");
  Key(KeyCode::J);
  EXPECT_FALSE(panel->capture().has_value());
  EXPECT_EQ(InputBindings::Current().keys[I(Action::AimLeft)], KeyCode::J);
  EXPECT_EQ(TextOf(panel->keyTexts[I(Action::AimLeft)]), "J");
  EXPECT_EQ(panel->message(), "Aim left: J");

  // Enter taken as the new pause key: nothing on the page is pressed by it.
  PressInRow("BindPause", "RebindKey");
  Key(KeyCode::Return);
  EXPECT_EQ(panel->message(), "Swapped: Confirm is now on P");
  EXPECT_EQ(InputBindings::Current().keys[I(Action::Pause)], KeyCode::Return);
  EXPECT_EQ(InputBindings::Current().keys[I(Action::Confirm)], KeyCode::P);
  EXPECT_TRUE(ui->IsActive(UIType::CONTROLS));

  // Esc cancels the wait; the page stays open until the next Esc.
  PressInRow("BindAimRight", "RebindKey");
  Key(KeyCode::Escape);
  EXPECT_FALSE(panel->capture().has_value());
  EXPECT_EQ(panel->message(), "Unchanged");
  EXPECT_EQ(InputBindings::Current().keys[I(Action::AimRight)], KeyCode::Right);
  runner.RunFor(kOpening);
  EXPECT_TRUE(ui->IsActive(UIType::CONTROLS));

  Press(UIType::CONTROLS, "ResetBindings");
  EXPECT_EQ(InputBindings::Current(), InputBindings::Defaults());
  EXPECT_EQ(TextOf(panel->keyTexts[I(Action::Pause)]), "P");
  Key(KeyCode::Escape);
  runner.RunFor(kOpening);
  EXPECT_FALSE(ui->IsActive(UIType::CONTROLS));
  EXPECT_TRUE(ui->IsActive(UIType::SETTING)) << "back on the settings it came from";
}

TEST_F(ControlsPanelTest, AControllerButtonIsReboundFromItsRow) {
  auto reading = ScriptedGamepad::Plug();
  ControlsPanel* panel = Open();
  PressInRow("BindPause", "RebindButton");
  ASSERT_TRUE(panel->capture().has_value());
  reading->buttons = engine::GamepadReading::Bit(engine::GamepadButton::Y);
  runner.Step();
  reading->buttons = 0;
  runner.Step();
  EXPECT_EQ(InputBindings::Current().buttons[I(Action::Pause)], engine::GamepadButton::Y);
  EXPECT_EQ(TextOf(panel->buttonTexts[I(Action::Pause)]), "Y");
  // B, the back button, taken for aiming left: the page stays, Back moves to the D-pad.
  PressInRow("BindAimLeft", "RebindButton");
  reading->buttons = engine::GamepadReading::Bit(engine::GamepadButton::B);
  runner.Step();
  reading->buttons = 0;
  runner.RunFor(kOpening);
  EXPECT_TRUE(ui->IsActive(UIType::CONTROLS));
  EXPECT_EQ(panel->message(), "Swapped: Back is now on D-pad \u2190");
  engine::Gamepad::Get().SetSource(nullptr);
}

}  // namespace
