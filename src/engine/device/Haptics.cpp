/*
 * Passes rumble requests to one device, opened on demand and then kept; without a device, or for
 * zero milliseconds, nothing shakes.
 */
#include "engine/device/Haptics.h"

#include "engine/device/GameControllerRumble.h"

namespace engine {

bool Haptics::OpenDevice() {
  if (!device_) device_ = GameControllerRumble::OpenFirst();
  return device_ != nullptr;
}

bool Haptics::Rumble(uint32_t milliseconds) {
  return device_ && milliseconds > 0 && device_->Rumble(milliseconds);
}

}  // namespace engine
