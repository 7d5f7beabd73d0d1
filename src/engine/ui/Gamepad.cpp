/*
 * Polls the controller source once per input step and turns the reading into held and newly
 * pressed button bits. The stick's four directions become buttons as well, so menus can treat them
 * alike. Each step compares with the bits held from the step before.
 */
#include "engine/ui/Gamepad.h"

#include <cmath>

#include "engine/app/Engine.h"

namespace engine {

Gamepad& Gamepad::Get() { return Engine::Get().System<Gamepad>(); }

void Gamepad::SetSource(std::unique_ptr<GamepadSource> source) {
  source_ = std::move(source);
  reading_ = GamepadReading{};
  // With the held bits cleared, a button already down on the new source counts as pressed at the
  // next step.
  held_ = pressed_ = 0;
}

// Rescales what lies beyond the dead zone: 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. Non-finite input
// reads as 0.
float Gamepad::Shaped(float raw) {
  const float magnitude = std::fabs(raw);
  if (!std::isfinite(raw) || magnitude <= kDeadZone) return 0.0f;
  const float scaled = std::fmin(1.0f, (magnitude - kDeadZone) / (1.0f - kDeadZone));
  return raw < 0.0f ? -scaled : scaled;
}

uint32_t Gamepad::WithStickButtons(const GamepadReading& reading) const {
  uint32_t buttons = reading.buttons & (GamepadReading::Bit(GamepadButton::StickUp) - 1);
  // Hysteresis: a stick resting near the threshold does not flicker between pushed and not.
  const auto stick = [&](GamepadButton b, float value) {
    const bool was = (held_ & GamepadReading::Bit(b)) != 0;
    if (value > kStickPush || (was && value > kStickRelease)) buttons |= GamepadReading::Bit(b);
  };
  const float x = std::isfinite(reading.leftX) ? reading.leftX : 0.0f;
  const float y = std::isfinite(reading.leftY) ? reading.leftY : 0.0f;
  stick(GamepadButton::StickRight, x);
  stick(GamepadButton::StickLeft, -x);
  stick(GamepadButton::StickDown, y);
  stick(GamepadButton::StickUp, -y);
  return buttons;
}

void Gamepad::OnInput() {
  reading_ = source_ ? source_->Read() : GamepadReading{};
  const uint32_t now = reading_.connected ? WithStickButtons(reading_) : 0;
  // Needs the previous held_, as WithStickButtons does, so held_ is replaced last.
  pressed_ = now & ~held_;
  held_ = now;
}

bool Gamepad::GetButton(GamepadButton button) const { return (held_ & GamepadReading::Bit(button)) != 0; }

bool Gamepad::GetButtonDown(GamepadButton button) const {
  return (pressed_ & GamepadReading::Bit(button)) != 0;
}

}  // namespace engine
