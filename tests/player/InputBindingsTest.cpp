/*
 * Checks the whole way of a binding: the id a key or button is stored under, the rebinding rules,
 * the reading of the profile, the input an action reacts to and the prompt that names it. BindKey
 * and BindButton change the current set and store it, Reload reads it again from the engine's
 * prefs, and Pressed, Held and StartPrompt follow the current set. The InputBindings calls are
 * static and work on the live engine's profile, so a fresh engine is built wherever a check starts
 * from the defaults. Injected input counts only after the runner has stepped a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/io/KeyValueStore.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/KeyNames.h"
#include "engine/ui/ScriptedGamepad.h"
#include "player/InputBindings.h"

namespace {

using Action = InputBindings::Action;
using engine::GamepadButton;
using engine::KeyCode;

// The action's enum value is its index in the set's arrays, so the five-element tables below must
// list their keys and buttons in the order of Action: aim left, aim right, pause, back, confirm.
KeyCode KeyOf(Action action) { return InputBindings::Current().keys[static_cast<size_t>(action)]; }
GamepadButton ButtonOf(Action action) { return InputBindings::Current().buttons[static_cast<size_t>(action)]; }

TEST(KeyNamesTest, EveryKeyAndButtonHasAnIdThatLeadsBackToIt) {
  std::vector<std::string> ids;
  // Count is the end mark of the enum, not a key, so the loop stops before it. A key added to the
  // enum without an id or a label fails here.
  for (int k = 0; k < static_cast<int>(KeyCode::Count); ++k) {
    const auto key = static_cast<KeyCode>(k);
    const std::string id = engine::KeyNames::Id(key);
    // Reports the number, since a key without an id has no name to print. ASSERT ends the test
    // here, because the lookups below mean nothing for an empty id.
    ASSERT_FALSE(id.empty()) << k;
    EXPECT_EQ(engine::KeyNames::KeyFromId(id), key) << id;
    EXPECT_NE(engine::KeyNames::Label(key), "?") << id;
  }
  for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b) {
    const auto button = static_cast<GamepadButton>(b);
    EXPECT_EQ(engine::KeyNames::ButtonFromId(engine::KeyNames::Id(button)), button) << b;
  }
  // The label is the text shown to the player, here an arrow, while the id is the text stored in
  // the profile. The two are not interchangeable.
  EXPECT_EQ(engine::KeyNames::Label(KeyCode::Left), "\u2190");
  EXPECT_EQ(engine::KeyNames::KeyFromId("Left"), std::nullopt) << "ids are exact";
  EXPECT_EQ(engine::KeyNames::KeyFromId(""), std::nullopt);
  EXPECT_EQ(engine::KeyNames::Id(KeyCode::Count), "");
}

// Rebinding: a free key is taken; a key another action has is swapped with this action's old
// one (and said which); Esc stays the back key; the same for controller buttons.
TEST(InputBindingsTest, AConflictingBindingIsSwappedOrRefusedAndSaysWhich) {
  struct Case {
    const char* what;
    Action action;
    KeyCode key;
    bool accepted;
    // The action that received the old key of the rebound one. It is empty when the new key was
    // free, was the action's own, or was refused.
    std::optional<Action> swapped;
    const char* message;
    // The keys of aim left, aim right, pause, back, press afterwards.
    std::array<KeyCode, 5> after;
  };
  // The expected keys count from the defaults: Left, Right, P, Escape, Return. Aim left on P takes
  // it from Pause, and Pause gets Left in exchange. Back on Return would hand Escape to Confirm by
  // the same swap, and since Escape may belong to Back alone, the whole change is refused and both
  // keys stay. Back on the free Q is accepted, which leaves Escape with no action.
  const Case cases[] = {
      {"a free key", Action::AimLeft, KeyCode::J, true, std::nullopt, "Aim left: J",
       {KeyCode::J, KeyCode::Right, KeyCode::P, KeyCode::Escape, KeyCode::Return}},
      {"the key of another action", Action::AimLeft, KeyCode::P, true, Action::Pause, "Swapped: Pause is now on \u2190",
       {KeyCode::P, KeyCode::Right, KeyCode::Left, KeyCode::Escape, KeyCode::Return}},
      {"its own key", Action::AimRight, KeyCode::Right, true, std::nullopt, "Aim right: \u2192",
       {KeyCode::Left, KeyCode::Right, KeyCode::P, KeyCode::Escape, KeyCode::Return}},
      {"Esc for pause", Action::Pause, KeyCode::Escape, false, std::nullopt, "Esc stays the back key",
       {KeyCode::Left, KeyCode::Right, KeyCode::P, KeyCode::Escape, KeyCode::Return}},
      {"the device's back key", Action::Confirm, KeyCode::Back, false, std::nullopt, "Esc stays the back key",
       {KeyCode::Left, KeyCode::Right, KeyCode::P, KeyCode::Escape, KeyCode::Return}},
      {"back on Enter, swapping Esc to press: refused", Action::Back, KeyCode::Return, false, std::nullopt,
       "Confirm is on Enter: Esc stays the back key",
       {KeyCode::Left, KeyCode::Right, KeyCode::P, KeyCode::Escape, KeyCode::Return}},
      {"back on a free key", Action::Back, KeyCode::Q, true, std::nullopt, "Back: Q",
       {KeyCode::Left, KeyCode::Right, KeyCode::P, KeyCode::Q, KeyCode::Return}},
      {"A, the old aim key, for pause", Action::Pause, KeyCode::A, true, std::nullopt, "Pause: A",
       {KeyCode::Left, KeyCode::Right, KeyCode::A, KeyCode::Escape, KeyCode::Return}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases must not build on each other: with J still on aim left from the first case, the
    // swap in the second would report J instead of the arrow.
    engine::Engine engine;
    const InputBindings::Change change = InputBindings::BindKey(c.action, c.key);
    EXPECT_EQ(change.accepted, c.accepted);
    EXPECT_EQ(change.swapped, c.swapped);
    EXPECT_EQ(change.message, c.message);
    EXPECT_EQ(InputBindings::Current().keys, c.after);
    InputBindings::Reload();
    EXPECT_EQ(InputBindings::Current().keys, c.after) << "as stored in the profile";
  }

  engine::Engine engine;
  // A is Confirm's default button and Start is Pause's, so the swap moves Confirm to Start.
  const InputBindings::Change pad = InputBindings::BindButton(Action::Pause, GamepadButton::A);
  EXPECT_TRUE(pad.accepted);
  EXPECT_EQ(pad.swapped, Action::Confirm);
  EXPECT_EQ(pad.message, "Swapped: Confirm is now on Start");
  EXPECT_EQ(ButtonOf(Action::Pause), GamepadButton::A);
  EXPECT_EQ(ButtonOf(Action::Confirm), GamepadButton::Start);
  // A stick push has a button value like the others but cannot be bound, so the old D-pad button
  // has to survive the attempt.
  const InputBindings::Change stick = InputBindings::BindButton(Action::AimLeft, GamepadButton::StickLeft);
  EXPECT_FALSE(stick.accepted);
  EXPECT_EQ(ButtonOf(Action::AimLeft), GamepadButton::DPadLeft);
  // The swap of Pause and Confirm is still in force here, so the reset has something to undo. The
  // comparison after Reload shows that the reset reached the profile as well as the set in memory.
  InputBindings::ResetToDefaults();
  EXPECT_EQ(InputBindings::Current(), InputBindings::Defaults());
  InputBindings::Reload();
  EXPECT_EQ(InputBindings::Current(), InputBindings::Defaults());
}

// What the profile holds is read back as it was written; a value no binding can have gives that
// action's default (logged), and two actions on one key give the default keys.
TEST(InputBindingsTest, TheProfileRoundTripsAndHostileValuesGiveTheDefaults) {
  struct Case {
    const char* what;
    // Pairs of prefs key and value, written straight to the store, so values that BindKey and
    // BindButton would refuse get in too.
    std::vector<std::pair<std::string, std::string>> stored;
    std::array<KeyCode, 5> keys;
    std::array<GamepadButton, 5> buttons;
  };
  const InputBindings::Set d = InputBindings::Defaults();
  // A single bad value costs only its own action: with "F13" for pause, Pause falls back to P
  // while aim left keeps K. A clash costs the whole array: aim left on "p" meets Pause's default
  // P, and all five keys go back to the defaults. Keys and buttons are judged apart, so in the
  // last case the clash on button A resets the buttons, yet aim right keeps the key X.
  const Case cases[] = {
      {"nothing stored", {}, d.keys, d.buttons},
      {"rebound keys and buttons",
       {{"PlayerBindKey:aim_left", "j"}, {"PlayerBindKey:aim_right", "l"}, {"PlayerBindPad:pause", "y"}},
       {KeyCode::J, KeyCode::L, KeyCode::P, KeyCode::Escape, KeyCode::Return},
       {GamepadButton::DPadLeft, GamepadButton::DPadRight, GamepadButton::Y, GamepadButton::B, GamepadButton::A}},
      {"an unknown name", {{"PlayerBindKey:pause", "F13"}, {"PlayerBindKey:aim_left", "k"}},
       {KeyCode::K, KeyCode::Right, KeyCode::P, KeyCode::Escape, KeyCode::Return}, d.buttons},
      {"an empty name and a huge one", {{"PlayerBindKey:pause", ""}, {"PlayerBindPad:back", std::string(100000, 'x')}},
       d.keys, d.buttons},
      {"the device's back key", {{"PlayerBindKey:confirm", "back"}}, d.keys, d.buttons},
      {"Esc for aiming", {{"PlayerBindKey:aim_left", "escape"}}, d.keys, d.buttons},
      {"a stick push for a button", {{"PlayerBindPad:aim_left", "stick_left"}}, d.keys, d.buttons},
      {"two actions on one key", {{"PlayerBindKey:aim_left", "p"}}, d.keys, d.buttons},
      {"two actions on one button", {{"PlayerBindPad:aim_left", "a"}, {"PlayerBindKey:aim_right", "x"}},
       {KeyCode::Left, KeyCode::X, KeyCode::P, KeyCode::Escape, KeyCode::Return}, d.buttons},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine engine;
    // The values have to be stored before this engine's first Current() call, because no Reload
    // follows that would pick up later ones.
    for (const auto& [key, value] : c.stored) engine.prefs().SetString(key, value);
    EXPECT_EQ(InputBindings::Current().keys, c.keys);
    EXPECT_EQ(InputBindings::Current().buttons, c.buttons);
  }
  // An integer where a name belongs reads as no name.
  engine::Engine engine;
  engine.prefs().SetInt("PlayerBindKey:aim_left", 7);
  EXPECT_EQ(KeyOf(Action::AimLeft), KeyCode::Left);
}

// The action's input: its key, the old key beside it while no action has that one, its button.
TEST(InputBindingsTest, ABoundKeyActsAndTheOldKeyBesideItOnlyWhileFree) {
  engine::Engine engine;
  engine::HeadlessRunner runner(engine, 60);
  auto& events = engine::EventSystem::Get();
  // Presses a key for one frame and tells whether the action saw it both as newly pressed and as
  // held. The release gets a frame of its own, so the next call starts with the key up and its
  // press counts as new.
  auto pressed = [&](KeyCode key, Action action) {
    events.InjectKey(key, true);
    runner.Step();
    const bool down = InputBindings::Pressed(action) && InputBindings::Held(action);
    events.InjectKey(key, false);
    runner.Step();
    return down;
  };
  EXPECT_TRUE(pressed(KeyCode::Left, Action::AimLeft));
  EXPECT_TRUE(pressed(KeyCode::A, Action::AimLeft));
  EXPECT_TRUE(pressed(KeyCode::Space, Action::Pause));
  EXPECT_TRUE(pressed(KeyCode::Back, Action::Back)) << "the device's back key";
  InputBindings::BindKey(Action::AimLeft, KeyCode::J);
  EXPECT_TRUE(pressed(KeyCode::J, Action::AimLeft));
  // Left was only the default binding, so it stops working once J replaces it. A is the old key
  // that acts beside whatever is bound, until another action claims it.
  EXPECT_FALSE(pressed(KeyCode::Left, Action::AimLeft));
  EXPECT_TRUE(pressed(KeyCode::A, Action::AimLeft)) << "A is free";
  InputBindings::BindKey(Action::Pause, KeyCode::A);
  EXPECT_FALSE(pressed(KeyCode::A, Action::AimLeft)) << "A pauses now";
  EXPECT_TRUE(pressed(KeyCode::A, Action::Pause));
  EXPECT_TRUE(pressed(KeyCode::Space, Action::Pause)) << "Space is still free";

  auto reading = ScriptedGamepad::Plug();
  InputBindings::BindButton(Action::AimRight, GamepadButton::RightShoulder);
  // The reading holds all buttons as one bit mask. Assigning a single bit therefore also releases
  // whatever was down before, as the D-pad assignment below does with the shoulder button.
  reading->buttons = engine::GamepadReading::Bit(GamepadButton::RightShoulder);
  runner.Step();
  EXPECT_TRUE(InputBindings::Pressed(Action::AimRight));
  reading->buttons = engine::GamepadReading::Bit(GamepadButton::DPadRight);
  runner.Step();
  EXPECT_FALSE(InputBindings::Held(Action::AimRight));
  // Takes the scripted controller out again, so that its held D-pad button does not reach later
  // tests.
  engine::Gamepad::Get().SetSource(nullptr);
}

// The start prompt names the last input: the bound aim keys, the aim buttons, or the drag.
TEST(InputBindingsTest, TheStartPromptNamesThePlayersOwnInput) {
  engine::Engine engine;
  engine::HeadlessRunner runner(engine, 60);
  auto& events = engine::EventSystem::Get();
  // With no input noted yet, the prompt falls back to the drag.
  EXPECT_EQ(InputBindings::StartPrompt(), "Drag to start");
  // Down is none of the bound keys: any key press is enough to make the keyboard the last device,
  // whether or not it does something. NoteInput looks at the current frame, so it has to come
  // after the step.
  events.InjectKey(KeyCode::Down, true);
  runner.Step();
  InputBindings::NoteInput();
  EXPECT_EQ(InputBindings::LastDevice(), InputBindings::Device::Keyboard);
  EXPECT_EQ(InputBindings::StartPrompt(), "Press \u2190 or \u2192 to start");
  InputBindings::BindKey(Action::AimLeft, KeyCode::J);
  InputBindings::BindKey(Action::AimRight, KeyCode::L);
  EXPECT_EQ(InputBindings::StartPrompt(), "Press J or L to start");
  events.InjectMouseButton(0, true, {10.0f, 10.0f});
  runner.Step();
  InputBindings::NoteInput();
  EXPECT_EQ(InputBindings::StartPrompt(), "Drag to start");
  InputBindings::SetLastDevice(InputBindings::Device::Gamepad);
  EXPECT_EQ(InputBindings::StartPrompt(), "Press D-pad \u2190 or D-pad \u2192 to start");
}

}  // namespace
