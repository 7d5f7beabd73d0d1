#pragma once

// The device's vibrator: a game controller's rumble on the desktop when one is connected, a log
// line otherwise.
class Vibration {
 public:
  Vibration() = delete;
  // Looks for a controller once (the login screen calls it at start).
  static void Init();
  // True when a device shook; 0 or less does nothing.
  static bool Vibrate(long milliseconds);
};
