#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/device/GamepadSource.h"
#include "engine/ui/EventSystem.h"

namespace engine {

// The names of keys and controller buttons: an id for files and scripts ("left", "j", "dpad_left")
// and a label for the screen ("←", "J", "D-pad ←").
class KeyNames {
 public:
  KeyNames() = delete;

  static std::string Id(KeyCode key);
  static std::string Label(KeyCode key);
  static std::optional<KeyCode> KeyFromId(std::string_view id);

  static std::string Id(GamepadButton button);
  static std::string Label(GamepadButton button);
  static std::optional<GamepadButton> ButtonFromId(std::string_view id);
};

}  // namespace engine
