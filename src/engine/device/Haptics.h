#pragma once
#include <cstdint>
#include <memory>

#include "engine/app/EngineSystem.h"
#include "engine/device/RumbleDevice.h"

namespace engine {

// The engine's vibration output: a rumble device when one is present, nothing otherwise.
class Haptics : public EngineSystem {
 public:
  // Looks for a game controller with rumble; true when one was found.
  bool OpenDevice();
  // Replaces the device (tests, other hosts); null removes it.
  void SetDevice(std::unique_ptr<RumbleDevice> device) { device_ = std::move(device); }
  bool HasDevice() const { return device_ != nullptr; }
  RumbleDevice* device() const { return device_.get(); }

  // False when there is no device or it refused.
  bool Rumble(uint32_t milliseconds);

 private:
  std::unique_ptr<RumbleDevice> device_;
};

}  // namespace engine
