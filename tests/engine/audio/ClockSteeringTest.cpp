#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/ClockSteering.h"

using engine::ClockSteering;

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

// A device running 0.1 % fast (what OpenAL's null output does here) and one running 0.2 % slow:
// the steered clock must end up on the heard position, moving by a bounded slew and never back.
TEST(ClockSteeringTest, PullsTheClockOntoADriftingDevice) {
  for (double drift : {1.001, 0.998}) {
    ClockSteering steering;
    steering.BeginFollowing(0.0);
    double last = 0.0;
    double lastCorrection = 0.0;
    double worstLate = 0.0;
    for (int frame = 0; frame <= 60 * 180; ++frame) {
      const double clock = frame * kFrameMs;
      const double heard = std::max(0.0, (clock - 20.0) * drift);  // heard 20 ms after start
      const bool waited = steering.waitingForSound();
      const double reading = steering.Steer(clock, heard);
      ASSERT_GE(reading, last) << "frame " << frame;
      if (!waited) {
        EXPECT_LE(std::fabs(steering.correction() - lastCorrection), ClockSteering::kSlew * kFrameMs + 1e-9);
      }
      if (frame > 120) worstLate = std::max(worstLate, std::fabs(reading - ClockSteering::kTruncationLead - heard));
      last = reading;
      lastCorrection = steering.correction();
    }
    EXPECT_LT(worstLate, 0.5) << "drift " << drift;
  }
}

TEST(ClockSteeringTest, StandsAtTheStartUntilTheMusicIsHeard) {
  ClockSteering steering;
  steering.BeginFollowing(5000.0);
  // The stopwatch was at 5000 when the music was sent off; it sounds 30 ms later.
  EXPECT_DOUBLE_EQ(steering.Steer(5000.0, 5000.0), 5000.0);
  EXPECT_DOUBLE_EQ(steering.Steer(5000.0 + kFrameMs, 5000.0), 5000.0);
  EXPECT_TRUE(steering.waitingForSound());
  EXPECT_DOUBLE_EQ(steering.Steer(5000.0 + 2 * kFrameMs, 5000.0), 5000.0);
  const double lead = ClockSteering::kTruncationLead;
  EXPECT_DOUBLE_EQ(steering.Steer(5000.0 + 3 * kFrameMs, 5020.0), 5020.0 + lead);
  EXPECT_FALSE(steering.waitingForSound());
  EXPECT_NEAR(steering.Steer(5000.0 + 4 * kFrameMs, 5020.0 + kFrameMs), 5020.0 + lead + kFrameMs, 1e-9);
}

TEST(ClockSteeringTest, WithoutMusicTheClockRunsOnWithItsCorrection) {
  ClockSteering steering;
  steering.BeginFollowing(0.0);
  steering.Steer(0.0, 0.0);
  steering.Steer(100.0, 9.5);  // heard: the wait ends, the clock is at 10
  EXPECT_DOUBLE_EQ(steering.Steer(200.0, std::nullopt), 110.0);
  EXPECT_DOUBLE_EQ(steering.Steer(300.0, std::nullopt), 210.0);
}

TEST(ClockSteeringTest, SettlingMovesOnlyForward) {
  ClockSteering steering;
  steering.Steer(1000.0, std::nullopt);
  steering.SettleAt(1012.5, 1000.0);  // 12.5 ms were still queued when the music paused
  EXPECT_DOUBLE_EQ(steering.Steer(1000.0, std::nullopt), 1012.5);
  steering.SettleAt(900.0, 1000.0);
  EXPECT_DOUBLE_EQ(steering.Steer(1000.0, std::nullopt), 1012.5);
  steering.Reset();
  EXPECT_DOUBLE_EQ(steering.Steer(0.0, std::nullopt), 0.0);
}

}  // namespace
