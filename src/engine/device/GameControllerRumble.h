#pragma once
#include <memory>

#include "engine/device/RumbleDevice.h"

struct _SDL_GameController;

namespace engine {

// The rumble motors of the first SDL game controller that has them.
class GameControllerRumble : public RumbleDevice {
 public:
  // Null when no controller with rumble is connected (or SDL's controller support is missing).
  static std::unique_ptr<GameControllerRumble> OpenFirst();
  ~GameControllerRumble() override;

  bool Rumble(uint32_t milliseconds) override;
  std::string Name() const override;

 private:
  GameControllerRumble(_SDL_GameController* controller, bool ownsSubsystem)
      : controller_(controller), ownsSubsystem_(ownsSubsystem) {}
  _SDL_GameController* controller_;
  bool ownsSubsystem_;
};

}  // namespace engine
