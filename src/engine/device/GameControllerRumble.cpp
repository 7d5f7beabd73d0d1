/*
 * Opens the first SDL game controller that can rumble and runs its motors. OpenFirst closes each
 * opened controller without rumble and goes on. Whoever started SDL's controller subsystem here
 * also quits it: OpenFirst when it finds nothing, otherwise the destructor of the object it
 * returns.
 */
#include "engine/device/GameControllerRumble.h"

#include <SDL.h>

namespace engine {

namespace {
// Both motors at about 60 %: felt clearly without the rattle of full strength.
constexpr Uint16 kLowFrequencyStrength = 0x9999;
constexpr Uint16 kHighFrequencyStrength = 0x9999;
}  // namespace

std::unique_ptr<GameControllerRumble> GameControllerRumble::OpenFirst() {
  const bool wasInit = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
  if (!wasInit && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(i);
    if (!controller) continue;
    if (SDL_GameControllerHasRumble(controller)) {
      // The object takes over the open controller and, when this call started the subsystem, the
      // duty to quit it. The private constructor rules out make_unique.
      return std::unique_ptr<GameControllerRumble>(new GameControllerRumble(controller, !wasInit));
    }
    SDL_GameControllerClose(controller);
  }
  if (!wasInit) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  return nullptr;
}

GameControllerRumble::~GameControllerRumble() {
  // The controller is closed before its subsystem may be quit.
  SDL_GameControllerClose(controller_);
  if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool GameControllerRumble::Rumble(uint32_t milliseconds) {
  return SDL_GameControllerRumble(controller_, kLowFrequencyStrength, kHighFrequencyStrength,
                                  milliseconds) == 0;
}

std::string GameControllerRumble::Name() const {
  const char* name = SDL_GameControllerName(controller_);
  return name ? name : "game controller";
}

}  // namespace engine
