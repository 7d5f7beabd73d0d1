#pragma once
#include <cstdint>

namespace engine {

// The engine clock. Only the frame loop advances it; in headless runs a test steps it, so every
// run is repeatable. Game time is scaled by timeScale; unscaled time is not.
class Time {
 public:
  // The clock of the current engine.
  static Time& Get();

  double deltaTime() const { return deltaTime_; }
  double unscaledDeltaTime() const { return unscaledDeltaTime_; }
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  double realtimeSinceStartup() const { return unscaledTime_; }
  int64_t frameCount() const { return frameCount_; }

  double timeScale() const { return timeScale_; }
  void SetTimeScale(double scale) { timeScale_ = scale < 0.0 ? 0.0 : scale; }
  // Frames per second the windowed loop paces to, never above the display's rate; -1: the display's.
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  // Starts a new frame that lasts `unscaledSeconds` of real time.
  void BeginFrame(double unscaledSeconds);

 private:
  double deltaTime_ = 0.0;
  double unscaledDeltaTime_ = 0.0;
  double time_ = 0.0;
  double unscaledTime_ = 0.0;
  double timeScale_ = 1.0;
  int targetFrameRate_ = -1;
  int64_t frameCount_ = 0;
};

}  // namespace engine
