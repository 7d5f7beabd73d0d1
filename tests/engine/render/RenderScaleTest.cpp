#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/RenderScale.h"

namespace {

using engine::RenderScale;

constexpr double kPeriod = 1.0 / 60;

TEST(RenderScaleTest, TheChoiceIsStoredAndOnlyKnownChoicesAreTaken) {
  engine::Engine engine;
  RenderScale& scale = RenderScale::Get();
  EXPECT_EQ(scale.choice(), RenderScale::kAuto);
  EXPECT_FLOAT_EQ(scale.scale(), 1.0f);
  for (int percent : {100, 75, 50}) {
    ASSERT_TRUE(scale.SetChoice(percent));
    EXPECT_EQ(engine::KeyValueStore::Get().GetInt("RenderScale", -1), percent);
    EXPECT_FLOAT_EQ(scale.scale(), static_cast<float>(percent) / 100.0f);
  }
  for (int refused : {60, -1, 150, 1}) EXPECT_FALSE(scale.SetChoice(refused)) << refused;
  EXPECT_EQ(scale.choice(), 50);
  EXPECT_EQ(engine::KeyValueStore::Get().GetInt("RenderScale", -1), 50);
  // The settings row steps through the choices in a circle.
  EXPECT_EQ(RenderScale::NextChoice(RenderScale::kAuto), 100);
  EXPECT_EQ(RenderScale::NextChoice(100), 75);
  EXPECT_EQ(RenderScale::NextChoice(75), 50);
  EXPECT_EQ(RenderScale::NextChoice(50), RenderScale::kAuto);
  EXPECT_EQ(RenderScale::NextChoice(33), RenderScale::kAuto);
}

TEST(RenderScaleTest, AStoredValueThatIsNoChoiceMeansAutomatic) {
  engine::Engine engine;
  engine::KeyValueStore::Get().SetInt("RenderScale", 33);
  EXPECT_EQ(RenderScale::Get().choice(), RenderScale::kAuto);
  EXPECT_FLOAT_EQ(RenderScale::Get().scale(), 1.0f);
}

// A scene whose cost grows with its pixels, plus work that does not (the HUD, the game's code).
std::function<double(float)> Scene(double sceneAtFull, double fixed) {
  return [=](float scale) { return fixed + sceneAtFull * scale * scale; };
}

// Plays `frames` frames of that cost and returns the scales taken, one per frame.
std::vector<float> Drive(RenderScale& scale, int frames, const std::function<double(float)>& cost, double jitter = 0.0) {
  std::vector<float> taken;
  for (int i = 0; i < frames; ++i) {
    const double noise = jitter * std::sin(i * 0.7);
    scale.OnSceneFrame(cost(scale.scale()) + noise, kPeriod);
    taken.push_back(scale.scale());
  }
  return taken;
}

int Changes(const std::vector<float>& taken) {
  int changes = 0;
  for (size_t i = 1; i < taken.size(); ++i) changes += taken[i] != taken[i - 1];
  return changes;
}

// Frames twice too slow at full resolution: the scale goes down a step per judged window until
// the frames fit, and stays there.
TEST(RenderScaleTest, LateFramesLowerTheScaleUntilTheyFit) {
  engine::Engine engine;
  RenderScale& scale = RenderScale::Get();
  const auto cost = Scene(0.030, 0.002);
  const std::vector<float> taken = Drive(scale, 600, cost);
  const float settled = taken.back();
  EXPECT_LT(settled, 1.0f);
  EXPECT_LE(cost(settled), RenderScale::kLateShare * kPeriod) << settled;
  // One step per window of frames, never faster.
  EXPECT_FLOAT_EQ(taken[RenderScale::kWindowFrames - 2], 1.0f);
  EXPECT_FLOAT_EQ(taken[RenderScale::kWindowFrames - 1], RenderScale::kAutoSteps[1]);
  EXPECT_LE(Changes(taken), 4);
}

// A scene that is late above 0.75 but looks, at 0.75, as if it had room for more (its cost jumps
// past what the pixel count predicts): each step up is undone, and each makes the next try wait
// twice as long, so the scale does not flap.
TEST(RenderScaleTest, AStepUpThatIsUndoneWaitsTwiceAsLongNextTime) {
  engine::Engine engine;
  RenderScale& scale = RenderScale::Get();
  const auto cost = [](float s) { return s > 0.8f ? 0.016 : 0.005; };
  const std::vector<float> taken = Drive(scale, 60 * 120, cost, 0.0005);  // two minutes at 60 fps
  std::vector<size_t> upSteps;
  for (size_t i = 1; i < taken.size(); ++i) {
    if (taken[i] > taken[i - 1]) upSteps.push_back(i);
    EXPECT_GE(taken[i], 0.75f) << "frame " << i;
  }
  ASSERT_GE(upSteps.size(), 3u);
  // Waits of 4, 8, 16, 32 windows, then 64 at most: a handful of tries in two minutes.
  EXPECT_LE(Changes(taken), 14);
  for (size_t k = 2; k < upSteps.size(); ++k) {
    const size_t gap = upSteps[k] - upSteps[k - 1], before = upSteps[k - 1] - upSteps[k - 2];
    EXPECT_GE(gap, std::min<size_t>(2 * before - 2 * RenderScale::kWindowFrames,
                                    static_cast<size_t>(RenderScale::kMaxUpWaitWindows * RenderScale::kWindowFrames)))
        << "try " << k;
  }
  // Jitter around a cost that fits at a step changes nothing.
  RenderScale& again = RenderScale::Get();
  ASSERT_TRUE(again.SetChoice(RenderScale::kAuto));
  const double edge = (RenderScale::kLateShare * kPeriod - 0.001) / (0.8 * 0.8);
  EXPECT_LE(Changes(Drive(again, 60 * 120, Scene(edge, 0.001), 0.0005)), 2);
}

// When the load goes away the scale climbs back to full resolution, one step at a time and not
// before a few windows have shown the room.
TEST(RenderScaleTest, TheScaleComesBackWhenFramesHaveRoom) {
  engine::Engine engine;
  RenderScale& scale = RenderScale::Get();
  Drive(scale, 600, Scene(0.060, 0.002));
  EXPECT_FLOAT_EQ(scale.scale(), 0.5f);
  const std::vector<float> taken = Drive(scale, 60 * 30, Scene(0.004, 0.001));
  EXPECT_FLOAT_EQ(taken.back(), 1.0f);
  EXPECT_FLOAT_EQ(taken[RenderScale::kWindowFrames * RenderScale::kUpWaitWindows - 2], 0.5f);
  EXPECT_EQ(Changes(taken), 4);
}

// A fixed choice ignores the frames; choosing the automatic one again starts from full resolution.
TEST(RenderScaleTest, AFixedChoiceIgnoresLateFrames) {
  engine::Engine engine;
  RenderScale& scale = RenderScale::Get();
  ASSERT_TRUE(scale.SetChoice(75));
  Drive(scale, 300, Scene(0.1, 0.01));
  EXPECT_FLOAT_EQ(scale.scale(), 0.75f);
  ASSERT_TRUE(scale.SetChoice(RenderScale::kAuto));
  EXPECT_FLOAT_EQ(scale.scale(), 1.0f);
  Drive(scale, 300, Scene(0.1, 0.01));
  EXPECT_FLOAT_EQ(scale.scale(), 0.5f);
}

}  // namespace
