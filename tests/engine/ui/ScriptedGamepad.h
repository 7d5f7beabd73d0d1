#pragma once
#include <memory>
#include <utility>

#include "engine/device/GamepadSource.h"
#include "engine/ui/Gamepad.h"

// A controller whose reading a test sets between frames, plugged into the engine's pad.
class ScriptedGamepad : public engine::GamepadSource {
 public:
  explicit ScriptedGamepad(std::shared_ptr<engine::GamepadReading> reading) : reading_(std::move(reading)) {}
  engine::GamepadReading Read() override { return *reading_; }

  // Plugs a connected, centred controller in and returns the reading to change.
  static std::shared_ptr<engine::GamepadReading> Plug() {
    auto reading = std::make_shared<engine::GamepadReading>();
    reading->connected = true;
    engine::Gamepad::Get().SetSource(std::make_unique<ScriptedGamepad>(reading));
    return reading;
  }

 private:
  std::shared_ptr<engine::GamepadReading> reading_;
};
