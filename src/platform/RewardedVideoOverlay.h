#pragma once
#include <functional>
#include <string>

// Shows a rewarded video to the player (main thread). The countdown of the video runs to zero,
// then the reward is earned; the player may close the video at any time, before or after.
class RewardedVideoOverlay {
 public:
  struct Playback {
    std::string unitId;
    double seconds = 0.0;
    std::function<void()> rewardEarned;  // once, when the countdown reaches zero
    std::function<void()> closed;        // once, when the video goes away
  };
  virtual ~RewardedVideoOverlay() = default;
  virtual void Present(Playback playback) = 0;
};
