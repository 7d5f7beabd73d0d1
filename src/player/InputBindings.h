#pragma once
#include <array>
#include <optional>
#include <string>

#include "engine/device/GamepadSource.h"
#include "engine/ui/EventSystem.h"

// The keys and controller buttons the player has chosen: one key and one button for each action of
// the run (aim left and right, pause) and of the panels (back, press the focused button), kept in
// the profile by name. The keys the game has always read beside them (A and D aim, Space pauses)
// keep working while no action is bound to them; Esc and the device's back key always go back.
class InputBindings {
 public:
  InputBindings() = delete;

  enum class Action { AimLeft, AimRight, Pause, Back, Confirm };
  static constexpr int kActionCount = 5;
  static constexpr std::array<Action, kActionCount> kActions = {Action::AimLeft, Action::AimRight, Action::Pause,
                                                                 Action::Back, Action::Confirm};

  struct Set {
    std::array<engine::KeyCode, kActionCount> keys{};
    std::array<engine::GamepadButton, kActionCount> buttons{};
    bool operator==(const Set&) const = default;
  };
  static Set Defaults();
  // The bindings in the profile; an unreadable or hostile value (an unknown name, two actions on
  // one key) gives the defaults for it, logged.
  static const Set& Current();
  // Reads the profile again (another profile was loaded).
  static void Reload();

  // What a rebinding did: bound, bound after moving the action that had the key to this action's
  // old one (`swapped`), or refused; `message` says which, for the player.
  struct Change {
    bool accepted = false;
    std::optional<Action> swapped;
    std::string message;
  };
  static Change BindKey(Action action, engine::KeyCode key);
  static Change BindButton(Action action, engine::GamepadButton button);
  static void ResetToDefaults();

  // The action's input now: its key, its button, or the old key beside it (see above).
  static bool Held(Action action);
  // Went down this frame.
  static bool Pressed(Action action);

  // Keys and buttons a player can bind (the capture of a controls row takes only these).
  static bool Bindable(engine::KeyCode key);
  static bool Bindable(engine::GamepadButton button);

  // "aim_left", ...; "Aim left", ...
  static const char* Id(Action action);
  static const char* Label(Action action);

  // The input the player used last, for prompts that name it.
  enum class Device { Pointer, Keyboard, Gamepad };
  // Notes the kind of input that went down this frame (called once per frame by the panels).
  static void NoteInput();
  static Device LastDevice();
  static void SetLastDevice(Device device);
  // The run's start prompt for the last device: "Press ← or → to start" with the bound aim keys,
  // the D-pad's for a controller, "Drag to start" for touch and mouse.
  static std::string StartPrompt();

 private:
  static size_t Index(Action action) { return static_cast<size_t>(action); }
  static void Store(const Set& set);
  static std::optional<engine::KeyCode> ExtraKey(Action action);
};
