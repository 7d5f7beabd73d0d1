#pragma once
#include <cstdint>

namespace engine {

// Measures elapsed real (unscaled) time on the engine clock, like a hardware stopwatch: time
// scale does not affect it, and a stepped clock makes it exact in tests.
class Stopwatch {
 public:
  void Start();
  void Stop();
  void Reset();
  void Restart();
  bool IsRunning() const { return running_; }
  double ElapsedSeconds() const;
  int64_t ElapsedMilliseconds() const;

 private:
  static double Now();
  bool running_ = false;
  double startedAt_ = 0.0;
  double accumulated_ = 0.0;
};

}  // namespace engine
