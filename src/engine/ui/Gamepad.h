#pragma once
#include <array>
#include <memory>

#include "engine/app/EngineSystem.h"
#include "engine/device/GamepadSource.h"

namespace engine {

// The game controller as the game polls it, read once per frame at the input step: the left
// stick with a dead zone, held buttons, and the buttons that went down this frame. Without a
// source (headless runs) it reads as not connected.
class Gamepad : public EngineSystem {
 public:
  static Gamepad& Get();

  void SetSource(std::unique_ptr<GamepadSource> source);

  bool connected() const { return reading_.connected; }
  // The left stick, 0 inside the dead zone and scaled so that just past it is near 0 and full
  // tilt is 1; y positive downward.
  float leftX() const { return Shaped(reading_.leftX); }
  float leftY() const { return Shaped(reading_.leftY); }
  bool GetButton(GamepadButton button) const;
  bool GetButtonDown(GamepadButton button) const;

  void OnInput() override;

  // A resting stick seldom reads exactly 0; below this it counts as centred.
  static constexpr float kDeadZone = 0.2f;
  // The stick counts as pushed (a menu step) past this, and released again below kStickRelease.
  static constexpr float kStickPush = 0.5f;
  static constexpr float kStickRelease = 0.35f;

 private:
  static float Shaped(float raw);
  uint32_t WithStickButtons(const GamepadReading& reading) const;

  std::unique_ptr<GamepadSource> source_;
  GamepadReading reading_;
  uint32_t held_ = 0;
  uint32_t pressed_ = 0;
};

}  // namespace engine
