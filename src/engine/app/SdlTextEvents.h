#pragma once

union SDL_Event;

namespace engine {

// The window's typed text, edit keys and dropped files, handed to the text input system. While a
// field has the focus, keys other than Escape are the field's alone (a path typed with "w", "a",
// "s" and "d" in it must not steer the game).
class SdlTextEvents {
 public:
  // Text entry is off until a field takes the focus; the system switches it on and off from then on.
  static void Install();
  static void Uninstall();
  // True when the event was the text input's and must go no further.
  static bool Deliver(const SDL_Event& event);
};

}  // namespace engine
