#include "engine/audio/PlaybackSmoother.h"

#include <algorithm>
#include <cmath>

namespace engine {

void PlaybackSmoother::Reset(double offsetFrames) {
  estimate_ = offsetFrames;
  lastOffset_ = offsetFrames;
  moving_ = false;
  hasTime_ = false;
  updates_ = 0;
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
    updates_ = 0;
  } else {
    // Right after a start every reading is worth as much as the history: average them all,
    // then settle to the steady gain.
    ++updates_;
    const double gain = std::max(kGain, 1.0 / (updates_ + 1));
    estimate_ = predicted + gain * error;
  }
  return estimate_;
}

}  // namespace engine
