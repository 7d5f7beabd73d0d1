#include "engine/app/FramePacer.h"

#include <algorithm>

namespace engine {

namespace {
// Shown frames looked at per verdict on the swap, and how many of them may come faster than the
// display could show them before the swap counts as not waiting. A compositor may let a few
// through early; a swap that never waits lets nearly all of them through.
constexpr int kWatchWindow = 30;
constexpr int kTooFastAllowed = kWatchWindow / 4;
// An interval this much shorter than the display's period cannot have waited for it.
constexpr double kTooFastShare = 0.75;
}  // namespace

FramePacer::FramePacer(int displayHz, bool vsyncAccepted)
    : displayHz_(displayHz > 0 ? displayHz : kDefaultDisplayHz), vsyncTrusted_(vsyncAccepted) {}

double FramePacer::FrameRate(int targetFps) const {
  const double display = static_cast<double>(displayHz_);
  return targetFps > 0 ? std::min(display, static_cast<double>(targetFps)) : display;
}

void FramePacer::WatchSwapIntervals(double now) {
  if (lastShown_ >= 0.0 && now - lastShown_ < kTooFastShare / static_cast<double>(displayHz_)) ++tooFast_;
  if (lastShown_ >= 0.0) ++watched_;
  if (watched_ < kWatchWindow) return;
  // Once found not waiting, the swap stays distrusted: the verdict must not flap with the load.
  if (tooFast_ > kTooFastAllowed) vsyncTrusted_ = false;
  watched_ = 0;
  tooFast_ = 0;
}

double FramePacer::NextFrameAt(double now, int targetFps) {
  if (vsyncTrusted_) WatchSwapIntervals(now);
  lastShown_ = now;
  const double period = FramePeriod(targetFps);
  // A target below the display's rate still needs the deadline: the swap waits one refresh only.
  if (vsyncTrusted_ && FrameRate(targetFps) >= static_cast<double>(displayHz_)) {
    deadline_ = now;
    return now;
  }
  deadline_ = deadline_ < 0.0 ? now + period : deadline_ + period;
  // Fell behind (a slow frame, a stall): start again from now rather than rush to catch up.
  if (deadline_ < now - period) deadline_ = now;
  return std::max(deadline_, now);
}

}  // namespace engine
