#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/PlaybackSmoother.h"

using engine::PlaybackSmoother;

namespace {

// A mixer that advances its offset by one period at a time,
// read by a jittery 60 fps loop at unrelated moments. The smoothed position must stay near the true
// (continuous) position and never step back.
TEST(PlaybackSmootherTest, FollowsASteppedOffsetSmoothly) {
  struct Case {
    double period;
    double pitch;
  };
  for (const Case& c : {Case{256.0 / 44100, 1.0}, Case{1024.0 / 44100, 1.0}, Case{256.0 / 44100, 1.3}}) {
    const double rate = 44100.0 * c.pitch;
    const double periodFrames = c.period * rate;
    PlaybackSmoother smoother;
    smoother.Reset(0.0);
    uint32_t seed = 7;
    auto jitter = [&seed] {  // uniform in [-0.5, 0.5)
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) / 16777216.0 - 0.5;
    };
    // Mix k happens at time k * period (+ jitter) and brings the offset to k * periodFrames.
    auto offsetAt = [&](double t) {
      const double k = std::floor(t / c.period);
      return k * periodFrames;
    };
    double last = 0.0;
    double worst = 0.0;
    for (int frame = 0; frame < 600; ++frame) {
      const double t = 0.02 + frame / 60.0 + 0.003 * jitter();
      const double estimate = smoother.Update(offsetAt(t), t, rate, c.period, true);
      EXPECT_GE(estimate, last - 1e-9);
      last = estimate;
      if (frame > 30) worst = std::max(worst, std::fabs(estimate - t * rate) / rate);
    }
    // The raw offset is up to a whole period off; the smoothed one well under half of that.
    EXPECT_LT(worst, 0.35 * c.period) << "period " << c.period << " pitch " << c.pitch;
  }
}

TEST(PlaybackSmootherTest, WaitsForTheFirstMixAndSnapsAfterASeek) {
  PlaybackSmoother smoother;
  const double rate = 44100.0;
  const double period = 256.0 / rate;
  smoother.Reset(1000.0);
  EXPECT_DOUBLE_EQ(smoother.Update(1000.0, 0.0, rate, period, true), 1000.0);
  EXPECT_DOUBLE_EQ(smoother.Update(1000.0, 0.004, rate, period, true), 1000.0);
  EXPECT_DOUBLE_EQ(smoother.Update(1256.0, 0.008, rate, period, true), 1256.0 + 128.0);
  // A seek far ahead is taken at once rather than slewed toward.
  const double after = smoother.Update(441000.0, 0.025, rate, period, true);
  EXPECT_NEAR(after, 441000.0 + 128.0, 1.0);
  // Not playing: the reading itself.
  EXPECT_DOUBLE_EQ(smoother.Update(5000.0, 0.03, rate, period, false), 5000.0);
}

}  // namespace
