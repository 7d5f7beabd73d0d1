#pragma once

namespace engine {

// Turns a playback offset that jumps forward once per mixer period into a steady position.
// A reading taken at a random moment is on average half a period old, so the estimate runs on
// its own at the playback rate and is pulled a little toward (reading + half a period) on every
// update (harder just after a start, while there is little history). Large disagreements (seek,
// loop, underrun) snap to the reading.
class PlaybackSmoother {
 public:
  // Gain per update: time constant of about ten frames, so half-period reading noise averages out.
  static constexpr double kGain = 0.1;

  // Forgets the history; the next playing update waits for the offset to move.
  void Reset(double offsetFrames);
  // Returns the smoothed position in frames. `framesPerSecond` is the clip rate times the pitch.
  double Update(double offsetFrames, double nowSeconds, double framesPerSecond,
                double periodSeconds, bool playing);
  double estimate() const { return estimate_; }

 private:
  double estimate_ = 0.0;
  double lastOffset_ = 0.0;
  double lastNow_ = 0.0;
  bool moving_ = false;
  bool hasTime_ = false;
  int updates_ = 0;
};

}  // namespace engine
