#pragma once
#include <cstdint>
#include <functional>

namespace engine {

class Engine;

// Steps the engine with a fixed frame time as fast as the CPU allows.
class HeadlessRunner {
 public:
  explicit HeadlessRunner(Engine& engine, int framesPerSecond = 60);
  void SetFramesPerSecond(int fps);
  double frameTime() const { return frameTime_; }

  void Step(int frames = 1);
  // Steps until `seconds` of unscaled time have passed (whole frames).
  void RunFor(double seconds);
  // Steps until the predicate holds or maxFrames ran; returns whether it holds.
  bool RunUntil(const std::function<bool()>& done, int64_t maxFrames);

 private:
  Engine& engine_;
  double frameTime_;
};

}  // namespace engine
