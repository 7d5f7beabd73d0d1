#pragma once
#include <cstdint>

namespace engine {

// The buttons of a game controller the game reads, in the usual controller layout (A is the lower
// face button; Select is the small one left of the middle, "Back" or "View" on some pads). The Stick* entries are the left stick pushed past half way, so menus can be
// stepped with the stick as with the D-pad.
enum class GamepadButton : uint8_t {
  A,
  B,
  Start,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
  X,
  Y,
  LeftShoulder,
  RightShoulder,
  Select,
  StickUp,
  StickDown,
  StickLeft,
  StickRight,
  Count
};

// One reading of a controller. Axes run from -1 to 1; y is positive downward, as controllers
// report it.
struct GamepadReading {
  bool connected = false;
  float leftX = 0.0f;
  float leftY = 0.0f;
  // Bit n set when button n of GamepadButton is held (only the real buttons, not the Stick*).
  uint32_t buttons = 0;

  static constexpr uint32_t Bit(GamepadButton b) { return 1u << static_cast<unsigned>(b); }
  bool Held(GamepadButton b) const { return (buttons & Bit(b)) != 0; }
};

// Where controller readings come from: the first SDL game controller in a window, a scripted
// controller in tests.
class GamepadSource {
 public:
  virtual ~GamepadSource() = default;
  // The controller's state now; not connected when there is none.
  virtual GamepadReading Read() = 0;
};

}  // namespace engine
