#pragma once
#include <string>

#include "engine/core/GameObject.h"

// The short HUD and scene animations of a run (pulses, fades, flashes, blinks, animator triggers,
// the finish animation), each started on an object and replacing what ran on it before.
class GameAnimations {
 public:
  GameAnimations() = delete;

  // Scale to `peak` times the resting size `rest` over `up` seconds and back to `rest` over `down`.
  static void Pulse(engine::GameObject* target, float peak, float up, float down, float rest = 1.0f);
  // Kills the sight's running scale tweens first.
  static void SightPulse(engine::GameObject* sight, float peak, float up, float down);
  // Text alpha to 1 over `in`, hold, then to 0 over `out`.
  static void ShowThenFade(engine::GameObject* text, float in, float hold, float out);
  // Canvas-group alpha to 1 (less with reduced flashes) over `in`, hold, to 0 over `out`; the
  // whole flash `loops` times.
  static void FlashGroup(engine::GameObject* mask, float in, float hold, float out, int loops);
  // Image alpha to 0 and back, each half `half` seconds, `loops` times.
  static void Blink(engine::GameObject* image, float half, int loops);
  static void MoveLocalZ(engine::GameObject* target, float z, float seconds);
  static void FireTrigger(engine::GameObject* animatorObject, const std::string& trigger);
  // The finish animation with its skin, re-initialised and shown.
  static void ShowFinishAnimation(engine::GameObject* fullCombo, const std::string& skin);
  // The skin last shown by ShowFinishAnimation on `fullCombo`, for checks.
  static std::string FinishSkin(engine::GameObject* fullCombo);
};
