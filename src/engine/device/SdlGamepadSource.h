#pragma once
#include "engine/device/GamepadSource.h"

struct _SDL_GameController;

namespace engine {

// Reads the first SDL game controller; one plugged in later is picked up on a later read, and an
// unplugged one reads as not connected. The window's event pump keeps SDL's controller state
// current.
class SdlGamepadSource : public GamepadSource {
 public:
  SdlGamepadSource();
  ~SdlGamepadSource() override;
  SdlGamepadSource(const SdlGamepadSource&) = delete;
  SdlGamepadSource& operator=(const SdlGamepadSource&) = delete;

  GamepadReading Read() override;

 private:
  void TryOpen();

  _SDL_GameController* controller_ = nullptr;
  bool ownsSubsystem_ = false;
  bool available_ = false;
  // Reads until the next look for a newly plugged controller.
  int untilNextScan_ = 0;
};

}  // namespace engine
