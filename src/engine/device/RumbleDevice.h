#pragma once
#include <cstdint>
#include <string>

namespace engine {

// Something that can shake for a while: a game controller's rumble motors.
class RumbleDevice {
 public:
  virtual ~RumbleDevice() = default;
  // Starts shaking for `milliseconds` at the default strength; false when the device refused.
  virtual bool Rumble(uint32_t milliseconds) = 0;
  virtual std::string Name() const = 0;
};

}  // namespace engine
