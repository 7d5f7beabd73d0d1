/*
 * Drives the engine without a window by calling Engine::Frame with a constant frame time, stopping
 * early once quit is requested.
 */
#include "engine/app/HeadlessRunner.h"

#include <cmath>

#include "engine/app/Engine.h"

namespace engine {

HeadlessRunner::HeadlessRunner(Engine& engine, int framesPerSecond) : engine_(engine) {
  SetFramesPerSecond(framesPerSecond);
}

void HeadlessRunner::SetFramesPerSecond(int fps) { frameTime_ = 1.0 / (fps > 0 ? fps : 60); }

void HeadlessRunner::Step(int frames) {
  for (int i = 0; i < frames && !engine_.quitRequested(); ++i) engine_.Frame(frameTime_);
}

void HeadlessRunner::RunFor(double seconds) {
  // Rounds to the nearest whole frame: at 60 fps, 0.02 s is 1.2 frames and runs one.
  const auto frames = static_cast<int64_t>(std::llround(seconds / frameTime_));
  for (int64_t i = 0; i < frames && !engine_.quitRequested(); ++i) engine_.Frame(frameTime_);
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& done, int64_t maxFrames) {
  for (int64_t i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    if (engine_.quitRequested()) break;
    engine_.Frame(frameTime_);
  }
  // Checked again because the last frame may have fulfilled the condition.
  return done();
}

}  // namespace engine
