/*
 * Drives the settings panel with the keyboard alone: up and down move the focus ring, while left
 * and right change the focused slider. Keys go in through the fixture's runner, and the results
 * are read back from PlayerLocalData and from the focused object's name.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/EventSystem.h"
#include "gameplay/RunPanelsFixture.h"
#include "player/PlayerLocalData.h"
#include "ui/FocusNavigator.h"
#include "ui/SettingPanel.h"
#include "ui/TapKey.h"

namespace {

class SettingPanelKeysTest : public RunPanelsFixture {
 protected:
  void Key(engine::KeyCode key) { TapKey(runner, key); }
  // Gives an empty string when the ring is hidden or nothing has focus, so comparing with a name
  // fails in both cases.
  std::string Focused() const {
    FocusNavigator* focus = ui->Focus();
    return focus->ringShown() && focus->focused() ? focus->focused()->name() : "";
  }
  // Up from wherever the ring starts until it lands on `name`; false if it never does.
  bool FocusOn(const std::string& name) {
    for (int press = 0; press < 20; ++press) {
      if (Focused() == name) return true;
      Key(engine::KeyCode::Up);
    }
    // Catches a landing on the twentieth press, which the loop no longer checks.
    return Focused() == name;
  }
};

TEST_F(SettingPanelKeysTest, LeftAndRightStepAFocusedSliderAndEnterOnItClosesNothing) {
  PlayerLocalData::SetSensitivity(0.5f);
  PlayerLocalData::SetBgmVolume(0.95f);
  ui->ShowPanel(UIType::SETTING, true);
  ui->GetPanel<SettingPanel>(UIType::SETTING)->SetIsGameing(false);
  runner.RunFor(0.4);

  ASSERT_TRUE(FocusOn("SensiTouch"));
  Key(engine::KeyCode::Right);
  // D steps like Right: 0.5 + 0.1 + 0.1 = 0.7.
  Key(engine::KeyCode::D);
  EXPECT_NEAR(PlayerLocalData::Sensitivity(), 0.7f, 1e-5f);
  EXPECT_EQ(Focused(), "SensiTouch") << "left and right step the slider, not the focus";
  Key(engine::KeyCode::Left);
  EXPECT_NEAR(PlayerLocalData::Sensitivity(), 0.6f, 1e-5f);
  // From 0.6 six steps reach 0; the other two push against the end.
  for (int i = 0; i < 8; ++i) Key(engine::KeyCode::Left);
  EXPECT_FLOAT_EQ(PlayerLocalData::Sensitivity(), 0.0f) << "held at the end of its range";

  ASSERT_TRUE(FocusOn("BgmTouch"));
  // 0.95 + 0.1 is held at 1, so the next Left gives 0.9 and not 0.95.
  Key(engine::KeyCode::Right);
  EXPECT_FLOAT_EQ(PlayerLocalData::BgmVolume(), 1.0f);
  Key(engine::KeyCode::Left);
  EXPECT_NEAR(PlayerLocalData::BgmVolume(), 0.9f, 1e-5f);

  Key(engine::KeyCode::Return);
  EXPECT_TRUE(ui->IsActive(UIType::SETTING)) << "Enter on a slider does not press the close button";
  Key(engine::KeyCode::Down);
  EXPECT_NE(Focused(), "BgmTouch") << "up and down still move the focus";
}

}  // namespace
