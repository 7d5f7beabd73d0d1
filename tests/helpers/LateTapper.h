#pragma once
// A simulated player on the timing screen: taps along to the click track a fixed time late, give
// or take a seeded jitter, by key, mouse button or touch, until the screen has its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "player/OffsetCalibration.h"
#include "ui/CalibrationPanel.h"

struct LateTapper {
  enum class Way { Key, Mouse, Touch };

  int lagMs = 37;
  int jitterMs = 5;
  uint32_t seed = 1;
  // The first taps, while the player finds the beat: these offsets instead of the lag.
  std::vector<int> warmup;
  // Taps cycle through these ways.
  std::vector<Way> ways{Way::Key};

  // Taps once per click until the screen is done; returns the offsets the player meant.
  std::vector<int> TapUntilDone(CalibrationPanel& panel, engine::HeadlessRunner& runner) {
    std::mt19937 random(seed);
    std::vector<int> meant;
    const double frameMs = runner.frameTime() * 1000.0;
    const double loopMs = OffsetCalibration::kClickPeriodMs * 8.0;
    double unwrapped = panel.HeardClickMs();
    double lastHeard = unwrapped;
    auto heard = [&] {
      const double now = panel.HeardClickMs();
      unwrapped += now >= lastHeard ? now - lastHeard : now + loopMs - lastHeard;
      lastHeard = now;
      return unwrapped;
    };
    for (int tap = 0; !panel.calibration().Done() && tap < 64; ++tap) {
      const int jitter = static_cast<int>(random() % static_cast<uint32_t>(2 * jitterMs + 1)) - jitterMs;
      const int offset = tap < static_cast<int>(warmup.size()) ? warmup[static_cast<size_t>(tap)] : lagMs + jitter;
      meant.push_back(offset);
      const double at = (tap + 1) * static_cast<double>(OffsetCalibration::kClickPeriodMs) + offset;
      // Input reaches the game at the next frame, which the screen reads a frame on: press two
      // frames before the moment.
      for (int guard = 0; heard() < at - 2.0 * frameMs && guard < 100000; ++guard) runner.Step();
      Press(panel, ways[static_cast<size_t>(tap) % ways.size()], true);
      runner.Step();
      heard();
      Press(panel, ways[static_cast<size_t>(tap) % ways.size()], false);
    }
    return meant;
  }

  static glm::vec2 PadCentre(CalibrationPanel& panel) {
    engine::GameObject* pad = panel.tapPad.Get();
    glm::vec2 corners[4];
    engine::RectTransform::Of(pad)->GetCanvasCorners(corners);
    engine::Canvas* canvas = engine::RectTransformUtility::RootCanvasOf(pad->transform());
    return canvas->CanvasToScreen((corners[0] + corners[2]) * 0.5f);
  }

  static void Press(CalibrationPanel& panel, Way way, bool down) {
    auto& events = engine::EventSystem::Get();
    switch (way) {
      case Way::Key:
        events.InjectKey(engine::KeyCode::Space, down);
        break;
      case Way::Mouse:
        events.InjectMouseButton(0, down, PadCentre(panel));
        break;
      case Way::Touch:
        events.InjectTouch(3, down ? engine::Touch::Phase::Began : engine::Touch::Phase::Ended, PadCentre(panel));
        break;
    }
  }
};
