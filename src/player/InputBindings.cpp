/*
 * Maps game actions to one key and one pad button each, and answers whether an action is held or
 * pressed. The bindings live in a per-engine BindingState: Current loads them from the key-value
 * store on first use, and Store writes them back and refreshes that copy. BindKey and BindButton
 * edit a copy and swap on a clash, so no two actions share an input. NoteInput separately records
 * which device was used last, and StartPrompt words its hint from that and the current bindings.
 */
#include "player/InputBindings.h"

#include <fmt/format.h>

#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "engine/ui/Gamepad.h"
#include "engine/ui/Input.h"
#include "engine/ui/KeyNames.h"

namespace {
constexpr const char* kTag = "InputBindings";
constexpr const char* kKeyPrefix = "PlayerBindKey:";
constexpr const char* kButtonPrefix = "PlayerBindPad:";

using engine::GamepadButton;
using engine::KeyCode;

// Belongs to the running engine, so a test's fresh engine reads its own profile.
struct BindingState : engine::EngineSystem {
  // Empty until Current loads it, and again after Reload.
  std::optional<InputBindings::Set> set;
  // Starts as Pointer, so the first prompt is "Drag to start" until NoteInput sees something else.
  InputBindings::Device last = InputBindings::Device::Pointer;
};
BindingState& Bindings() { return engine::Engine::Get().System<BindingState>(); }

template <class T, size_t N>
bool HasDuplicate(const std::array<T, N>& values) {
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = i + 1; j < N; ++j) {
      if (values[i] == values[j]) return true;
    }
  }
  return false;
}

// Starts from the defaults and replaces each entry whose stored value is usable, so a missing or
// bad value costs only that one action. Clashes are checked at the end, once the whole set is
// known.
InputBindings::Set LoadBindings() {
  const InputBindings::Set defaults = InputBindings::Defaults();
  InputBindings::Set set = defaults;
  engine::KeyValueStore& store = engine::KeyValueStore::Get();
  for (InputBindings::Action action : InputBindings::kActions) {
    const size_t i = static_cast<size_t>(action);
    const std::string keyName = std::string(kKeyPrefix) + InputBindings::Id(action);
    if (store.HasKey(keyName)) {
      const std::string stored = store.GetString(keyName);
      const std::optional<KeyCode> key = engine::KeyNames::KeyFromId(stored);
      // Escape is accepted for Back alone, the same rule BindKey enforces, so an edited profile
      // cannot get round it.
      if (key && InputBindings::Bindable(*key) && (*key != KeyCode::Escape || action == InputBindings::Action::Back)) {
        set.keys[i] = *key;
      } else {
        engine::Log::Warnf(kTag, "stored key for {} is not a key one can bind; using {}", InputBindings::Id(action),
                           engine::KeyNames::Id(defaults.keys[i]));
      }
    }
    const std::string buttonName = std::string(kButtonPrefix) + InputBindings::Id(action);
    if (store.HasKey(buttonName)) {
      const std::optional<GamepadButton> button = engine::KeyNames::ButtonFromId(store.GetString(buttonName));
      if (button && InputBindings::Bindable(*button)) {
        set.buttons[i] = *button;
      } else {
        engine::Log::Warnf(kTag, "stored button for {} is not a button one can bind; using {}",
                           InputBindings::Id(action), engine::KeyNames::Id(defaults.buttons[i]));
      }
    }
  }
  // Two actions on one key cannot both be meant: the profile was edited by hand or damaged.
  if (HasDuplicate(set.keys)) {
    engine::Log::Warn(kTag, "stored keys bind two actions to one key; using the default keys");
    // All keys go back, not just the clashing pair. A clash can also come from a default: if
    // aim_left is stored as the Right key and aim_right is not stored, both end up on Right.
    // Buttons are judged apart and keep their stored values.
    set.keys = defaults.keys;
  }
  if (HasDuplicate(set.buttons)) {
    engine::Log::Warn(kTag, "stored buttons bind two actions to one button; using the default buttons");
    set.buttons = defaults.buttons;
  }
  return set;
}
}  // namespace

// Entries are looked up by the action's numeric value, so both lists must follow the order of the
// Action enum.
InputBindings::Set InputBindings::Defaults() {
  Set set;
  set.keys = {KeyCode::Left, KeyCode::Right, KeyCode::P, KeyCode::Escape, KeyCode::Return};
  set.buttons = {GamepadButton::DPadLeft, GamepadButton::DPadRight, GamepadButton::Start, GamepadButton::B,
                 GamepadButton::A};
  return set;
}

// The reference points into the shared state: Reload empties it and Store overwrites it, so copy
// the set before changing it.
const InputBindings::Set& InputBindings::Current() {
  BindingState& state = Bindings();
  if (!state.set) state.set = LoadBindings();
  return *state.set;
}

void InputBindings::Reload() { Bindings().set.reset(); }

// Writes keys and buttons of all actions, even if one changed, then replaces the loaded set so
// that Current needs no reload.
void InputBindings::Store(const Set& set) {
  engine::KeyValueStore& store = engine::KeyValueStore::Get();
  for (Action action : kActions) {
    store.SetString(std::string(kKeyPrefix) + Id(action), engine::KeyNames::Id(set.keys[Index(action)]));
    store.SetString(std::string(kButtonPrefix) + Id(action), engine::KeyNames::Id(set.buttons[Index(action)]));
  }
  Bindings().set = set;
}

// KeyCode::Back is the fixed extra key of the Back action, and Count is the end of the enum, not a
// key.
bool InputBindings::Bindable(KeyCode key) { return key != KeyCode::Back && key != KeyCode::Count; }

// The stick's half-way pushes steer menus; an action needs a button.
bool InputBindings::Bindable(GamepadButton button) {
  // Relies on the enum's order: StickUp and everything after it are refused, so a new real button
  // has to be placed before StickUp.
  return static_cast<int>(button) < static_cast<int>(GamepadButton::StickUp);
}

// Gives the action a new key and hands its old one to whichever action held the new key. With the
// defaults, binding AimLeft to Right moves AimRight to Left and reports AimRight as swapped. A
// refusal returns before Store, so nothing changes.
InputBindings::Change InputBindings::BindKey(Action action, KeyCode key) {
  Change change;
  if (!Bindable(key) || (key == KeyCode::Escape && action != Action::Back)) {
    change.message = "Esc stays the back key";
    return change;
  }
  // A copy, so a refusal inside the loop leaves the live bindings as they were.
  Set set = Current();
  const KeyCode old = set.keys[Index(action)];
  change.accepted = true;
  for (Action other : kActions) {
    // Keys are unique within a set, so at most one other action matches. Rebinding an action to
    // its own key matches none and stores the same set.
    if (other == action || set.keys[Index(other)] != key) continue;
    // The other action takes this one's old key, so nothing is left without one.
    if (old == KeyCode::Escape && other != Action::Back) {
      change.accepted = false;
      change.message = fmt::format("{} is on {}: Esc stays the back key", Label(other), engine::KeyNames::Label(key));
      return change;
    }
    set.keys[Index(other)] = old;
    change.swapped = other;
  }
  set.keys[Index(action)] = key;
  Store(set);
  change.message = change.swapped ? fmt::format("Swapped: {} is now on {}", Label(*change.swapped), engine::KeyNames::Label(old))
                                  : fmt::format("{}: {}", Label(action), engine::KeyNames::Label(key));
  engine::Log::Infof(kTag, "{} bound to key {}", Id(action), engine::KeyNames::Id(key));
  return change;
}

// Swaps as BindKey does, but no button is reserved, so a bindable button is always accepted. With
// the defaults, binding Pause to A moves Confirm to Start.
InputBindings::Change InputBindings::BindButton(Action action, GamepadButton button) {
  Change change;
  if (!Bindable(button)) {
    change.message = "The stick aims; choose a button";
    return change;
  }
  Set set = Current();
  const GamepadButton old = set.buttons[Index(action)];
  change.accepted = true;
  for (Action other : kActions) {
    if (other == action || set.buttons[Index(other)] != button) continue;
    set.buttons[Index(other)] = old;
    change.swapped = other;
  }
  set.buttons[Index(action)] = button;
  Store(set);
  change.message = change.swapped
                       ? fmt::format("Swapped: {} is now on {}", Label(*change.swapped), engine::KeyNames::Label(old))
                       : fmt::format("{}: {}", Label(action), engine::KeyNames::Label(button));
  engine::Log::Infof(kTag, "{} bound to button {}", Id(action), engine::KeyNames::Id(button));
  return change;
}

void InputBindings::ResetToDefaults() {
  // Saves the defaults over the stored values rather than removing them.
  Store(Defaults());
  engine::Log::Info(kTag, "bindings reset to the defaults");
}

// A second, fixed key that works beside the bound one and cannot be rebound; Confirm has none.
std::optional<KeyCode> InputBindings::ExtraKey(Action action) {
  switch (action) {
    case Action::AimLeft: return KeyCode::A;
    case Action::AimRight: return KeyCode::D;
    case Action::Pause: return KeyCode::Space;
    case Action::Back: return KeyCode::Back;
    case Action::Confirm: return std::nullopt;
  }
  return std::nullopt;
}

namespace {
// Lets an extra key give way to a player's choice: once Pause is bound to A, A pauses and no
// longer aims left as well.
bool BoundToAny(const InputBindings::Set& set, KeyCode key) {
  for (KeyCode k : set.keys) {
    if (k == key) return true;
  }
  return false;
}
}  // namespace

// Tries the bound key, then the extra key if no action is bound to it, then the pad button.
bool InputBindings::Held(Action action) {
  const Set& set = Current();
  if (engine::Input::GetKey(set.keys[Index(action)])) return true;
  const std::optional<KeyCode> extra = ExtraKey(action);
  if (extra && !BoundToAny(set, *extra) && engine::Input::GetKey(*extra)) return true;
  return engine::Gamepad::Get().GetButton(set.buttons[Index(action)]);
}

// Same order and same extra-key rule as Held, but asks for the moment of going down; keep the two
// in step.
bool InputBindings::Pressed(Action action) {
  const Set& set = Current();
  if (engine::Input::GetKeyDown(set.keys[Index(action)])) return true;
  const std::optional<KeyCode> extra = ExtraKey(action);
  if (extra && !BoundToAny(set, *extra) && engine::Input::GetKeyDown(*extra)) return true;
  return engine::Gamepad::Get().GetButtonDown(set.buttons[Index(action)]);
}

// These words are part of the store's key names, as in "PlayerBindKey:aim_left". Changing one
// makes bindings saved under the old word go unread.
const char* InputBindings::Id(Action action) {
  switch (action) {
    case Action::AimLeft: return "aim_left";
    case Action::AimRight: return "aim_right";
    case Action::Pause: return "pause";
    case Action::Back: return "back";
    case Action::Confirm: return "confirm";
  }
  return "";
}

// Wording for the player's messages; unlike Id it is not stored, so it can change freely.
const char* InputBindings::Label(Action action) {
  switch (action) {
    case Action::AimLeft: return "Aim left";
    case Action::AimRight: return "Aim right";
    case Action::Pause: return "Pause";
    case Action::Back: return "Back";
    case Action::Confirm: return "Confirm";
  }
  return "";
}

// The first device found wins, in the order keyboard, pad, pointer; without any input the last
// device stays.
void InputBindings::NoteInput() {
  BindingState& state = Bindings();
  for (int k = 0; k < static_cast<int>(KeyCode::Count); ++k) {
    if (engine::Input::GetKeyDown(static_cast<KeyCode>(k))) {
      state.last = Device::Keyboard;
      return;
    }
  }
  const engine::Gamepad& pad = engine::Gamepad::Get();
  // Runs to Count, so stick pushes also mark the pad as used although they cannot be bound.
  for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b) {
    if (pad.GetButtonDown(static_cast<GamepadButton>(b))) {
      state.last = Device::Gamepad;
      return;
    }
  }
  // A mouse counts when its button goes down, a touch for as long as it lasts.
  if (engine::Input::GetMouseButtonDown(0) || engine::Input::touchCount() > 0) state.last = Device::Pointer;
}

InputBindings::Device InputBindings::LastDevice() { return Bindings().last; }

// Holds until NoteInput next sees input from some device.
void InputBindings::SetLastDevice(Device device) { Bindings().last = device; }

// Names the bound inputs, so the hint follows a rebinding; the extra keys are not mentioned.
std::string InputBindings::StartPrompt() {
  const Set& set = Current();
  switch (LastDevice()) {
    case Device::Keyboard:
      return fmt::format("Press {} or {} to start", engine::KeyNames::Label(set.keys[Index(Action::AimLeft)]),
                         engine::KeyNames::Label(set.keys[Index(Action::AimRight)]));
    case Device::Gamepad:
      return fmt::format("Press {} or {} to start", engine::KeyNames::Label(set.buttons[Index(Action::AimLeft)]),
                         engine::KeyNames::Label(set.buttons[Index(Action::AimRight)]));
    case Device::Pointer: break;
  }
  return "Drag to start";
}
