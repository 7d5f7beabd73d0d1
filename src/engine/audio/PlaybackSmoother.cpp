#include "engine/audio/PlaybackSmoother.h"

#include <algorithm>
#include <cmath>

namespace engine {

void PlaybackSmoother::Reset(double offsetFrames) {
  estimate_ = offsetFrames;
  lastOffset_ = offsetFrames;
  moving_ = false;
  hasTime_ = false;
}

double PlaybackSmoother::Update(double offsetFrames, double nowSeconds, double framesPerSecond,
                                double periodSeconds, bool playing) {
  const double halfPeriod = 0.5 * periodSeconds * framesPerSecond;
  const double elapsed = hasTime_ ? std::max(0.0, nowSeconds - lastNow_) : 0.0;
  lastNow_ = nowSeconds;
  hasTime_ = true;
  if (!playing) {
    Reset(offsetFrames);
    hasTime_ = true;
    return estimate_;
  }
  if (!moving_) {
    // A source that was just started has not been mixed yet: it stands still until it has.
    if (offsetFrames == lastOffset_) return estimate_;
    moving_ = true;
    estimate_ = offsetFrames + halfPeriod;
    lastOffset_ = offsetFrames;
    return estimate_;
  }
  lastOffset_ = offsetFrames;
  const double predicted = estimate_ + elapsed * framesPerSecond;
  const double target = offsetFrames + halfPeriod;
  const double error = target - predicted;
  // Beyond a few periods the reading did not come from steady play (seek, loop, stall).
  const double snapLimit = 4.0 * periodSeconds * framesPerSecond + 0.05 * framesPerSecond;
  if (std::fabs(error) > snapLimit) {
    estimate_ = target;
  } else {
    estimate_ = predicted + kGain * error;
  }
  return estimate_;
}

}  // namespace engine
