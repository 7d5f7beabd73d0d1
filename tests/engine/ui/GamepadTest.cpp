/*
 * Drives the gamepad state from a scripted reading and checks what one frame makes of it. A test
 * changes the reading returned by Plug, steps the runner, and asks Gamepad for the result; without
 * a step a change isn't seen. Sticks are checked for shaping, buttons for the difference between
 * held and newly pressed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/ui/ScriptedGamepad.h"

namespace {

using engine::Gamepad;
using engine::GamepadButton;
using engine::GamepadReading;

class GamepadTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  engine::HeadlessRunner runner{engine, 60};
};

TEST_F(GamepadTest, WithoutASourceNothingIsConnectedOrHeld) {
  runner.Step();
  EXPECT_FALSE(Gamepad::Get().connected());
  EXPECT_EQ(Gamepad::Get().leftX(), 0.0f);
  EXPECT_FALSE(Gamepad::Get().GetButton(GamepadButton::A));
}

TEST_F(GamepadTest, TheStickHasADeadZoneAndReachesFullTiltAtItsEnds) {
  auto reading = ScriptedGamepad::Plug();
  struct Case {
    float raw;
    float shaped;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected values follow (|raw| - 0.2) / 0.8 with the sign put back: 0.6 gives 0.4 / 0.8 =
  // 0.5. Beyond 1 the result is capped, and NaN has to become 0.
  for (const Case c : {Case{0.0f, 0.0f}, Case{0.15f, 0.0f}, Case{-0.2f, 0.0f}, Case{0.6f, 0.5f}, Case{-0.6f, -0.5f},
                       Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{1.5f, 1.0f}, Case{nan, 0.0f}}) {
    reading->leftX = c.raw;
    // The opposite sign on the other axis would expose swapped axes.
    reading->leftY = -c.raw;
    runner.Step();
    EXPECT_NEAR(Gamepad::Get().leftX(), c.shaped, 1e-6f) << c.raw;
    EXPECT_NEAR(Gamepad::Get().leftY(), -c.shaped, 1e-6f) << c.raw;
  }
}

TEST_F(GamepadTest, AButtonGoesDownOncePerPressAndNothingIsHeldOnceUnplugged) {
  auto reading = ScriptedGamepad::Plug();
  reading->buttons = GamepadReading::Bit(GamepadButton::A);
  int downs = 0;
  for (int frame = 0; frame < 3; ++frame) {
    runner.Step();
    EXPECT_TRUE(Gamepad::Get().GetButton(GamepadButton::A));
    downs += Gamepad::Get().GetButtonDown(GamepadButton::A) ? 1 : 0;
  }
  EXPECT_EQ(downs, 1) << "held over three frames is one press";
  // A frame with the button up is needed before the next press can count as new.
  reading->buttons = 0;
  runner.Step();
  EXPECT_FALSE(Gamepad::Get().GetButton(GamepadButton::A));
  reading->buttons = GamepadReading::Bit(GamepadButton::A) | GamepadReading::Bit(GamepadButton::B);
  runner.Step();
  EXPECT_TRUE(Gamepad::Get().GetButtonDown(GamepadButton::A)) << "a second press";
  EXPECT_TRUE(Gamepad::Get().GetButtonDown(GamepadButton::B));
  // The button bits stay set in the reading, so it is the lost connection that has to release
  // them.
  reading->connected = false;
  runner.Step();
  EXPECT_FALSE(Gamepad::Get().connected());
  EXPECT_FALSE(Gamepad::Get().GetButton(GamepadButton::A)) << "an unplugged controller holds nothing";
}

TEST_F(GamepadTest, TheStickPushedPastHalfWayStepsOnceAndMustComeBackBeforeTheNextStep) {
  auto reading = ScriptedGamepad::Plug();
  struct Frame {
    float x;
    bool held;
    bool down;
  };
  // Between the release and the push thresholds the stick keeps what it was.
  const Frame frames[] = {{0.3f, false, false}, {0.55f, true, true},  {0.45f, true, false}, {0.4f, true, false},
                          {0.3f, false, false}, {0.45f, false, false}, {0.9f, true, true},  {-0.9f, false, false}};
  // The order of the frames matters: 0.45 is held after 0.55 but not after 0.3. The last frame
  // jumps straight across, so the right side must let go and the left side be held in the same
  // step.
  for (const Frame& f : frames) {
    reading->leftX = f.x;
    runner.Step();
    EXPECT_EQ(Gamepad::Get().GetButton(GamepadButton::StickRight), f.held) << f.x;
    EXPECT_EQ(Gamepad::Get().GetButtonDown(GamepadButton::StickRight), f.down) << f.x;
  }
  EXPECT_TRUE(Gamepad::Get().GetButton(GamepadButton::StickLeft));
}

}  // namespace
