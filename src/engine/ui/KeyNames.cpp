/*
 * Translates keys and controller buttons to ids and labels through two constant tables, one row
 * per enum value, and turns ids back into enum values. Going from value to text is a direct index,
 * so a row's position must equal its enum value; the static_asserts stop the build otherwise.
 * Going from id to value is a scan of the same table, so both directions share one set of strings.
 * Nothing here changes at run time.
 */
#include "engine/ui/KeyNames.h"

#include <array>

namespace engine {

namespace {
// The id is what the reverse lookup matches, so it must be unique within its table, and once
// changed, text holding the old id no longer resolves. The label is only ever output and can be
// reworded freely.
struct KeyName {
  KeyCode key;
  const char* id;
  const char* label;
};

// Every key but Count, in the enum's order.
constexpr std::array<KeyName, static_cast<size_t>(KeyCode::Count)> kKeys = {{
    {KeyCode::Back, "back", "Back"},         {KeyCode::Escape, "escape", "Esc"},
    {KeyCode::Return, "enter", "Enter"},     {KeyCode::Space, "space", "Space"},
    {KeyCode::Left, "left", "\u2190"},       {KeyCode::Right, "right", "\u2192"},
    {KeyCode::Up, "up", "\u2191"},           {KeyCode::Down, "down", "\u2193"},
    {KeyCode::A, "a", "A"},                  {KeyCode::D, "d", "D"},
    {KeyCode::W, "w", "W"},                  {KeyCode::S, "s", "S"},
    {KeyCode::P, "p", "P"},                  {KeyCode::B, "b", "B"},
    {KeyCode::C, "c", "C"},                  {KeyCode::E, "e", "E"},
    {KeyCode::F, "f", "F"},                  {KeyCode::G, "g", "G"},
    {KeyCode::H, "h", "H"},                  {KeyCode::I, "i", "I"},
    {KeyCode::J, "j", "J"},                  {KeyCode::K, "k", "K"},
    {KeyCode::L, "l", "L"},                  {KeyCode::M, "m", "M"},
    {KeyCode::N, "n", "N"},                  {KeyCode::O, "o", "O"},
    {KeyCode::Q, "q", "Q"},                  {KeyCode::R, "r", "R"},
    {KeyCode::T, "t", "T"},                  {KeyCode::U, "u", "U"},
    {KeyCode::V, "v", "V"},                  {KeyCode::X, "x", "X"},
    {KeyCode::Y, "y", "Y"},                  {KeyCode::Z, "z", "Z"},
    {KeyCode::Digit0, "0", "0"},             {KeyCode::Digit1, "1", "1"},
    {KeyCode::Digit2, "2", "2"},             {KeyCode::Digit3, "3", "3"},
    {KeyCode::Digit4, "4", "4"},             {KeyCode::Digit5, "5", "5"},
    {KeyCode::Digit6, "6", "6"},             {KeyCode::Digit7, "7", "7"},
    {KeyCode::Digit8, "8", "8"},             {KeyCode::Digit9, "9", "9"},
    {KeyCode::Tab, "tab", "Tab"},            {KeyCode::LeftShift, "lshift", "L-Shift"},
    {KeyCode::RightShift, "rshift", "R-Shift"}, {KeyCode::LeftCtrl, "lctrl", "L-Ctrl"},
    {KeyCode::RightCtrl, "rctrl", "R-Ctrl"}, {KeyCode::Comma, "comma", ","},
    {KeyCode::Period, "period", "."},        {KeyCode::Slash, "slash", "/"},
    {KeyCode::Semicolon, "semicolon", ";"},
}};

struct ButtonName {
  GamepadButton button;
  const char* id;
  const char* label;
};

// Ids need to be unique only within one table: "a", "b", "x" and "y" occur here and among the
// keys, so a caller must know which device an id belongs to.
constexpr std::array<ButtonName, static_cast<size_t>(GamepadButton::Count)> kButtons = {{
    {GamepadButton::A, "a", "A"},
    {GamepadButton::B, "b", "B"},
    {GamepadButton::Start, "start", "Start"},
    {GamepadButton::DPadUp, "dpad_up", "D-pad \u2191"},
    {GamepadButton::DPadDown, "dpad_down", "D-pad \u2193"},
    {GamepadButton::DPadLeft, "dpad_left", "D-pad \u2190"},
    {GamepadButton::DPadRight, "dpad_right", "D-pad \u2192"},
    {GamepadButton::X, "x", "X"},
    {GamepadButton::Y, "y", "Y"},
    {GamepadButton::LeftShoulder, "lb", "LB"},
    {GamepadButton::RightShoulder, "rb", "RB"},
    {GamepadButton::Select, "select", "Select"},
    {GamepadButton::StickUp, "stick_up", "Stick \u2191"},
    {GamepadButton::StickDown, "stick_down", "Stick \u2193"},
    {GamepadButton::StickLeft, "stick_left", "Stick \u2190"},
    {GamepadButton::StickRight, "stick_right", "Stick \u2192"},
}};

// The tables are indexed by the enums' values.
template <class Table>
constexpr bool InEnumOrder(const Table& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    // This also catches a forgotten row: the array's size is fixed by Count, so a missing row
    // leaves a zeroed one at the end, whose key 0 (Back) differs from its index.
    if (static_cast<size_t>(table[i].key) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(kKeys));

// A separate check because these rows name their enum member button, not key.
constexpr bool ButtonsInEnumOrder() {
  for (size_t i = 0; i < kButtons.size(); ++i) {
    if (static_cast<size_t>(kButtons[i].button) != i) return false;
  }
  return true;
}
static_assert(ButtonsInEnumOrder());

template <class Table, class Value>
const auto* EntryOf(const Table& table, Value value) {
  const size_t i = static_cast<size_t>(value);
  // Count itself equals the table size and gives null, and a negative value becomes a huge size_t
  // and does too. Otherwise the pointer is into the constant table and stays valid.
  return i < table.size() ? &table[i] : nullptr;
}
}  // namespace

std::string KeyNames::Id(KeyCode key) {
  const auto* k = EntryOf(kKeys, key);
  return k ? k->id : "";
}

std::string KeyNames::Label(KeyCode key) {
  const auto* k = EntryOf(kKeys, key);
  return k ? k->label : "?";
}

std::optional<KeyCode> KeyNames::KeyFromId(std::string_view id) {
  // Compares characters exactly, case included: "left" gives KeyCode::Left, while "Left" or a
  // label such as "Esc" gives nullopt.
  for (const KeyName& k : kKeys) {
    if (id == k.id) return k.key;
  }
  return std::nullopt;
}

std::string KeyNames::Id(GamepadButton button) {
  const auto* b = EntryOf(kButtons, button);
  return b ? b->id : "";
}

std::string KeyNames::Label(GamepadButton button) {
  const auto* b = EntryOf(kButtons, button);
  return b ? b->label : "?";
}

std::optional<GamepadButton> KeyNames::ButtonFromId(std::string_view id) {
  for (const ButtonName& b : kButtons) {
    if (id == b.id) return b.button;
  }
  return std::nullopt;
}

}  // namespace engine
