/*
 * Turns a raw clock into a reading that follows heard music, by keeping a correction to add to it.
 * Steer() runs once per frame, and the other calls set what it starts from. Readings do not fall
 * until Reset(), so a jump back needs that first.
 */
#include "engine/audio/ClockSteering.h"

#include <algorithm>

namespace engine {

void ClockSteering::Reset() { *this = ClockSteering(); }

void ClockSteering::BeginFollowing(double startMs) {
  startMs_ = startMs;
  waiting_ = true;
}

void ClockSteering::StopFollowing() { waiting_ = false; }

void ClockSteering::SettleAt(double stoppedMs, double clockMs) {
  const double reading = clockMs + correction_;
  if (stoppedMs > reading) correction_ += stoppedMs - reading;
  lastReading_ = std::max(lastReading_, clockMs + correction_);
  waiting_ = false;
}

double ClockSteering::Steer(double clockMs, std::optional<double> heardMs) {
  const double advance = hasLast_ ? std::max(0.0, clockMs - lastClock_) : 0.0;
  lastClock_ = clockMs;
  if (!hasLast_) lastReading_ = clockMs + correction_;
  hasLast_ = true;
  if (heardMs) {
    if (waiting_) {
      if (*heardMs > startMs_) {
        // Heard at last: from here the clock is where the sound is.
        waiting_ = false;
        // With lastReading_ 1000, clock 1033 and heard 1010, the correction becomes -22.5 and the
        // reading 1010.5.
        correction_ = std::max(*heardMs + kTruncationLead, lastReading_) - clockMs;
      } else {
        correction_ = std::max(startMs_, lastReading_) - clockMs;
      }
    } else {
      const double error = *heardMs + kTruncationLead - (clockMs + correction_);
      // A 16 ms frame moves the correction by at most 1.6 ms.
      const double limit = kSlew * advance;
      correction_ += std::clamp(error, -limit, limit);
    }
  }
  const double reading = std::max(clockMs + correction_, lastReading_);
  // Folds any held amount back in, so the next frame continues from the reading returned.
  correction_ = reading - clockMs;
  lastReading_ = reading;
  return reading;
}

}  // namespace engine
