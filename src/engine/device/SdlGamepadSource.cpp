/*
 * Polls one SDL game controller and turns its state into a GamepadReading. Each Read first drops a
 * controller that has been unplugged, then, if none is open, looks for another at intervals, and
 * otherwise samples the left stick and buttons. No dead zone is applied to the axes.
 */
#include "engine/device/SdlGamepadSource.h"

#include <utility>

#include <SDL.h>

#include "engine/io/Log.h"

namespace engine {

namespace {
// About once a second at 60 frames: looking for devices costs more than reading one.
constexpr int kReadsBetweenScans = 60;

float Axis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  // SDL's range is -32768..32767; both ends map to exactly -1 and 1.
  const int raw = SDL_GameControllerGetAxis(controller, axis);
  // The two halves have different lengths, so each gets its own divisor: -16384 gives -0.5, and
  // 32767 gives 1.
  return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}
}  // namespace

SdlGamepadSource::SdlGamepadSource() {
  const bool wasInit = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
  available_ = wasInit || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  // Only a subsystem started here is shut down here, so one that was already running is left
  // alone.
  ownsSubsystem_ = available_ && !wasInit;
  if (!available_) Log::Warnf("Input", "no game controller support: {}", SDL_GetError());
}

SdlGamepadSource::~SdlGamepadSource() {
  // The controller must be closed before its subsystem may quit.
  if (controller_) SDL_GameControllerClose(controller_);
  if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepadSource::TryOpen() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    // A failed open leaves the pointer null and the loop tries the next device.
    if ((controller_ = SDL_GameControllerOpen(i))) {
      const char* name = SDL_GameControllerName(controller_);
      Log::Infof("Input", "game controller: {}", name ? name : "unnamed");
      return;
    }
  }
}

GamepadReading SdlGamepadSource::Read() {
  GamepadReading reading;
  if (!available_) return reading;
  if (controller_ && !SDL_GameControllerGetAttached(controller_)) {
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
  }
  if (!controller_) {
    // After a scan sets this to 60, the next 60 reads without a controller return disconnected and
    // the one after scans again. An unplugged controller is therefore not replaced at once.
    if (untilNextScan_-- > 0) return reading;
    untilNextScan_ = kReadsBetweenScans;
    TryOpen();
    if (!controller_) return reading;
  }
  reading.connected = true;
  reading.leftX = Axis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
  reading.leftY = Axis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
  const std::pair<SDL_GameControllerButton, GamepadButton> buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, GamepadButton::A},
      {SDL_CONTROLLER_BUTTON_B, GamepadButton::B},
      {SDL_CONTROLLER_BUTTON_START, GamepadButton::Start},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::DPadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::DPadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::DPadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::DPadRight},
      {SDL_CONTROLLER_BUTTON_X, GamepadButton::X},
      {SDL_CONTROLLER_BUTTON_Y, GamepadButton::Y},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::LeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::RightShoulder},
      {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::Select},
  };
  // Held buttons are combined as bits: A (bit 0) with Start (bit 2) gives 5. The Stick* bits are
  // never set here.
  for (const auto& [sdl, ours] : buttons) {
    if (SDL_GameControllerGetButton(controller_, sdl)) reading.buttons |= GamepadReading::Bit(ours);
  }
  return reading;
}

}  // namespace engine
