#pragma once
#include "platform/RewardedVideoOverlay.h"

// The player of a host without a screen (headless runs, scripts, tests): watches each video to
// its end on the engine's unscaled clock and closes it, or closes it early when told to.
class AutoWatchOverlay : public RewardedVideoOverlay {
 public:
  // closeAfterSeconds < 0 watches to the end; otherwise the video is closed after that long.
  explicit AutoWatchOverlay(double closeAfterSeconds = -1.0) : closeAfter_(closeAfterSeconds) {}
  void Present(Playback playback) override;

 private:
  double closeAfter_;
};
