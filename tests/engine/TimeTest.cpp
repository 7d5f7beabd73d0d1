/*
 * Checks the engine clock and what depends on it, delayed actions and the stopwatch, and then the
 * random generator. Time moves only when the headless runner steps, at 60 frames a second unless a
 * test changes that, so delays and elapsed times can be compared with exact frame numbers. Delays
 * and the stopwatch differ in whether the time scale affects them. The random tests rely on fixed
 * seeds, which makes their outcomes repeatable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/time/Stopwatch.h"

using namespace engine;

namespace {

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.scenes().CreateEmptyScene("Test"); }
  // The frame (1-based) in which the predicate first held, or -1 within `frames`.
  int64_t FrameWhen(const bool& flag, int frames) {
    // The flag comes in by reference because a delayed action sets it during a step; a copy would
    // never change. The result counts from the engine's first frame, not from this call.
    for (int i = 0; i < frames; ++i) {
      runner.Step();
      if (flag) return engine.time().frameCount();
    }
    return -1;
  }
  Engine engine;
  HeadlessRunner runner{engine, 60};
};

TEST_F(TimeTest, DelayedActionsRunInGameTimeUnderTheTimeScale) {
  struct Case {
    double scale;
    int64_t scaledFrame;  // half a second of game time
  };
  // Half a second is 30 frames at normal speed, 60 at half speed and 15 at double speed. At scale
  // 0 game time stands still and the action never runs, hence -1.
  const Case cases[] = {{1.0, 30}, {0.5, 60}, {2.0, 15}, {0.0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Engine local;
    HeadlessRunner steps(local, 60);
    local.time().SetTimeScale(c.scale);
    int64_t scaledAt = -1, unscaledAt = -1;
    local.delays().After(0.5, [&] { scaledAt = local.time().frameCount(); });
    local.delays().AfterUnscaled(0.5, [&] { unscaledAt = local.time().frameCount(); });
    steps.Step(600);
    EXPECT_EQ(scaledAt, c.scaledFrame);
    EXPECT_EQ(unscaledAt, 30) << "unscaled delays ignore the time scale";
  }
}

TEST_F(TimeTest, PausedGameTimeHoldsADelayUntilTimeResumes) {
  bool fired = false;
  engine.delays().After(0.5, [&] { fired = true; });
  runner.Step(15);
  engine.time().SetTimeScale(0.0);
  runner.Step(300);
  EXPECT_FALSE(fired);
  EXPECT_EQ(engine.delays().pending(), 1u);
  engine.time().SetTimeScale(1.0);
  // 15 frames before the pause, 300 during it and the remaining 15 after it: the delay keeps the
  // progress it had made.
  EXPECT_EQ(FrameWhen(fired, 60), 15 + 300 + 15);
}

TEST_F(TimeTest, DelayedActionsRunByDueTimeThenRequestOrder) {
  std::vector<std::string> log;
  // The returned action copies its text, since it runs long after the argument is gone, but refers
  // to the shared log.
  auto note = [&](std::string what) { return [&log, what] { log.push_back(what); }; };
  engine.delays().After(0.10, note("b"));
  engine.delays().After(0.05, note("a"));
  engine.delays().After(0.10, note("c"));
  engine.delays().After(0.0, [&] {
    log.push_back("now");
    engine.delays().After(0.0, note("next frame"));  // scheduling from an action
  });
  runner.Step();
  // An action scheduled with no delay from inside another one waits for the next frame, so
  // rescheduling cannot keep a single frame busy forever.
  EXPECT_EQ(log, (std::vector<std::string>{"now"}));
  runner.Step(20);
  EXPECT_EQ(log, (std::vector<std::string>{"now", "next frame", "a", "b", "c"}));
  // Two due in the same long frame run by due time, not request order.
  log.clear();
  engine.delays().After(0.3, note("late"));
  engine.delays().After(0.2, note("early"));
  // At 2 frames a second one step covers 0.5 seconds, enough for both delays to fall due in it.
  runner.SetFramesPerSecond(2);
  runner.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"early", "late"}));
}

TEST_F(TimeTest, DelayedActionOfADestroyedOwnerIsDropped) {
  GameObject* owner = GameObject::Create("Owner");
  bool ownerFired = false, freeFired = false;
  engine.delays().After(
      0.1, [&] { ownerFired = true; }, Ref<Object>(owner));
  engine.delays().After(0.1, [&] { freeFired = true; });
  // The owner goes at the end of the first frame, well before the delay is due at 0.1 seconds.
  Destroy(owner);
  runner.Step(10);
  EXPECT_FALSE(ownerFired);
  EXPECT_TRUE(freeFired);
  EXPECT_EQ(engine.delays().pending(), 0u);
}

TEST_F(TimeTest, ClockAndStopwatchReadTheSteppedEngineClock) {
  Stopwatch watch;
  watch.Start();
  engine.time().SetTimeScale(0.5);
  runner.Step(60);
  EXPECT_EQ(engine.time().frameCount(), 60);
  EXPECT_NEAR(engine.time().unscaledTime(), 1.0, 1e-9);
  EXPECT_NEAR(engine.time().time(), 0.5, 1e-9);
  EXPECT_NEAR(engine.time().deltaTime(), 0.5 / 60.0, 1e-12);
  EXPECT_EQ(watch.ElapsedMilliseconds(), 1000) << "the stopwatch ignores the time scale";
  watch.Stop();
  runner.Step(30);
  EXPECT_EQ(watch.ElapsedMilliseconds(), 1000);
  watch.Start();
  runner.Step(6);
  // Stopping keeps the 1000 ms; the 30 frames while stopped do not count, and the 6 after starting
  // again add 100 ms.
  EXPECT_EQ(watch.ElapsedMilliseconds(), 1100);
  watch.Restart();
  EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
  engine.time().SetTimeScale(-1.0);
  EXPECT_EQ(engine.time().timeScale(), 0.0) << "a negative scale is clamped";
}

TEST(RandomTest, SameSeedSameSequenceAndRangesHoldTheirBounds) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint64_t x = a.NextU64();
    EXPECT_EQ(x, b.NextU64());
    differs |= x != c.NextU64();
  }
  EXPECT_TRUE(differs);

  Random r(7);
  std::vector<int> seen(5, 0);
  for (int i = 0; i < 5000; ++i) {
    const int v = r.Range(-2, 3);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 3);
    ++seen[static_cast<size_t>(v + 2)];
    const float f = r.Range(1.2f, 1.3f);
    ASSERT_GE(f, 1.2f);
    ASSERT_LE(f, 1.3f);
  }
  // 5000 draws over five values average 1000 each, so 800 leaves ample room for chance.
  for (int count : seen) EXPECT_GT(count, 800) << "every value of the range comes up about as often";
  EXPECT_EQ(r.Range(5, 5), 5);
  // An empty or reversed range yields its lower bound.
  EXPECT_EQ(r.Range(5, 2), 5);
  for (int i = 0; i < 1000; ++i) {
    // The width of this range does not fit in a signed 32-bit integer, so computing it as an int
    // would overflow.
    const int wide = r.Range(INT32_MIN, INT32_MAX);
    ASSERT_LT(wide, INT32_MAX);
  }
}

TEST(RandomTest, EngineGeneratorFollowsTheConfiguredSeed) {
  std::vector<int> first, second;
  for (auto* out : {&first, &second}) {
    // Each new engine must reseed the shared generator; otherwise the second list would carry on
    // from the 21st draw.
    Engine engine(EngineConfig{{}, 1234});
    for (int i = 0; i < 20; ++i) out->push_back(Random::Get().Range(0, 1000));
  }
  EXPECT_EQ(first, second);
}

TEST(RandomTest, ASavedStateGoesOnWithTheSameSequence) {
  Random r(99);
  for (int i = 0; i < 5; ++i) r.NextU64();
  const Random::State saved = r.GetState();
  std::vector<uint64_t> after;
  for (int i = 0; i < 8; ++i) after.push_back(r.NextU64());
  // Starts from another seed, so a match can only come from the restored state.
  Random other(7);
  ASSERT_TRUE(other.SetState(saved));
  for (uint64_t expected : after) EXPECT_EQ(other.NextU64(), expected);
  // The all-zero state is a fixed point of the generator: refused, the old state kept.
  const Random::State before = other.GetState();
  EXPECT_FALSE(other.SetState(Random::State{}));
  EXPECT_EQ(other.GetState(), before);
}

}  // namespace
