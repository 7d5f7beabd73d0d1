#include <gtest/gtest.h>

#include "engine/app/FramePacer.h"

namespace {

using engine::FramePacer;

TEST(FramePacerTest, RateIsTheTargetCappedAtTheDisplay) {
  struct Case {
    int displayHz;
    int target;
    double rate;
  };
  const Case cases[] = {
      {60, 120, 60.0},  // the menu asks for 120 on a 60 Hz display
      {144, 120, 120.0},
      {60, 30, 30.0},
      {60, -1, 60.0},   // no target: the display's rate, not as fast as possible
      {0, 120, 60.0},   // a display that does not tell its rate counts as 60 Hz
      {-5, -1, 60.0},
  };
  for (const Case& c : cases) {
    const FramePacer pacer(c.displayHz, false);
    EXPECT_DOUBLE_EQ(pacer.FrameRate(c.target), c.rate) << c.displayHz << " Hz, target " << c.target;
  }
}

// Without vsync a cheap frame (2 ms of work) waits for the next deadline, and the deadlines follow
// each other one period apart, so the loop runs at the display's rate.
TEST(FramePacerTest, CheapFramesWaitForTheNextDeadlineWithoutVsync) {
  FramePacer pacer(60, false);
  const double period = 1.0 / 60;
  double now = 0.0;
  double first = 0.0;
  for (int i = 0; i < 120; ++i) {
    now += 0.002;
    const double next = pacer.NextFrameAt(now, 120);
    if (i == 0) first = next;
    EXPECT_GE(next, now);
    EXPECT_NEAR(next - first, period * i, 1e-9) << "frame " << i;
    now = next;
  }
  EXPECT_NEAR(now, 0.002 + period * 119 + period, 1e-6);
}

// A frame that runs long does not make the next ones rush to catch up: after a stall the
// deadlines start again from the moment it ended.
TEST(FramePacerTest, AStallIsNotCaughtUpWith) {
  FramePacer pacer(60, false);
  const double period = 1.0 / 60;
  double now = pacer.NextFrameAt(0.001, -1);
  now = pacer.NextFrameAt(now + 0.25, -1);  // a quarter-second stall
  const double afterStall = now;
  for (int i = 1; i <= 5; ++i) {
    now = pacer.NextFrameAt(now + 0.002, -1);
    EXPECT_NEAR(now, afterStall + period * i, 1e-9);
  }
  // A frame a little late (within a period) starts the next at once and keeps the rhythm.
  const double late = pacer.NextFrameAt(now + period * 1.5, -1);
  EXPECT_DOUBLE_EQ(late, now + period * 1.5);
}

// A swap that waits for the display: frames come one refresh apart by themselves and the pacer
// adds no wait, however long it watches.
TEST(FramePacerTest, AWaitingSwapPacesAlone) {
  FramePacer pacer(60, true);
  double now = 0.0;
  for (int i = 0; i < 300; ++i) {
    now += 1.0 / 60 + (i % 7 == 0 ? -0.002 : 0.0005);  // small jitter around the refresh
    EXPECT_DOUBLE_EQ(pacer.NextFrameAt(now, 120), now);
  }
  EXPECT_TRUE(pacer.vsyncTrusted());
  // A target below the display's rate still waits for its own deadline.
  EXPECT_GT(pacer.NextFrameAt(now + 1.0 / 60, 30), now + 1.0 / 60);
}

// A driver that accepts the swap interval but returns at once (software rasterisers do): once the
// frames are seen coming faster than the display could show them, the loop paces them itself and
// keeps doing so even when frames later turn slow.
TEST(FramePacerTest, ASwapThatDoesNotWaitIsFoundOutAndPacedByTheLoop) {
  FramePacer pacer(60, true);
  double now = 0.0;
  int frames = 0;
  while (frames < 100) {
    now += 0.003;
    const double next = pacer.NextFrameAt(now, -1);
    ++frames;
    if (!pacer.vsyncTrusted()) {
      EXPECT_GT(next, now);
      now = next;
      break;
    }
    EXPECT_DOUBLE_EQ(next, now);
  }
  EXPECT_FALSE(pacer.vsyncTrusted());
  EXPECT_LE(frames, 31) << "found out within one watch window";
  EXPECT_NEAR(pacer.NextFrameAt(now + 0.003, -1), now + 1.0 / 60, 1e-9);
  for (int i = 0; i < 100; ++i) now = pacer.NextFrameAt(now + 0.030, -1);
  EXPECT_FALSE(pacer.vsyncTrusted());
}

}  // namespace
