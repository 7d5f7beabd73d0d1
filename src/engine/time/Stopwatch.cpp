/*
 * Adds up finished stretches in accumulated_ and measures the current one from startedAt_ while
 * running. Repeating Start or Stop changes nothing, so a second Start does not lose time already
 * counted, and a stopped watch resumes from its total.
 */
#include "engine/time/Stopwatch.h"

#include <cmath>

#include "engine/time/Time.h"

namespace engine {

double Stopwatch::Now() { return Time::Get().unscaledTime(); }

void Stopwatch::Start() {
  if (running_) return;
  running_ = true;
  startedAt_ = Now();
}

void Stopwatch::Stop() {
  if (!running_) return;
  accumulated_ += Now() - startedAt_;
  running_ = false;
}

void Stopwatch::Reset() {
  running_ = false;
  accumulated_ = 0.0;
}

void Stopwatch::Restart() {
  Reset();
  Start();
}

double Stopwatch::ElapsedSeconds() const {
  return accumulated_ + (running_ ? Now() - startedAt_ : 0.0);
}

int64_t Stopwatch::ElapsedMilliseconds() const {
  // A small epsilon keeps 0.1 s stepped ten times from reading 999 ms.
  return static_cast<int64_t>(std::floor(ElapsedSeconds() * 1000.0 + 1e-6));
}

}  // namespace engine
