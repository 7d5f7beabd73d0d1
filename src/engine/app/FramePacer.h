#pragma once

namespace engine {

// When the windowed loop starts its next frame. Frames are paced to the display: never faster than
// its refresh rate, nor than the target frame rate when one is set. Where the driver's vsync really
// waits for the display the swap does the pacing; where it is absent or only pretends (software
// drivers accept a swap interval and then return at once) the loop sleeps to a deadline instead.
// Works on seconds of a steady clock handed in, so it is tested without waiting.
class FramePacer {
 public:
  // Assumed when the display does not tell its rate.
  static constexpr int kDefaultDisplayHz = 60;

  // `displayHz` 0 or less: unknown. `vsyncAccepted`: the driver took a swap interval of one.
  FramePacer(int displayHz, bool vsyncAccepted);

  // Frames per second the loop keeps to: the target, capped at the display's rate; the display's
  // rate when no target is set (0 or less).
  double FrameRate(int targetFps) const;
  double FramePeriod(int targetFps) const { return 1.0 / FrameRate(targetFps); }

  // A frame was shown at `now`: the moment to begin the next one (`now` when the swap waits).
  double NextFrameAt(double now, int targetFps);

  int displayHz() const { return displayHz_; }
  // Whether the swap is believed to wait for the display.
  bool vsyncTrusted() const { return vsyncTrusted_; }

 private:
  void WatchSwapIntervals(double now);

  int displayHz_;
  bool vsyncTrusted_;
  double lastShown_ = -1.0;
  double deadline_ = -1.0;
  int watched_ = 0;
  int tooFast_ = 0;
};

}  // namespace engine
