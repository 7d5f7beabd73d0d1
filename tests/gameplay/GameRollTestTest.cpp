#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "gameplay/GameRollTest.h"
#include "gameplay/SceneryBuilder.h"

// The preview roller moves the camera and the ground by 0.1 a frame and leapfrogs the segments,
// so the camera never leaves the two segments.
TEST(GameRollTestTest, SegmentsLeapfrogAsTheCameraPasses) {
  engine::Engine engine;
  engine::HeadlessRunner runner(engine);
  engine::GameObject::Create("BGCamera")->transform().SetLocalPosition({0, 1, 0});
  SceneryBuilder::Build(5, nullptr);
  auto* roller = engine::GameObject::Create("Roller")->AddComponent<GameRollTest>();
  engine::Transform& camera = engine::GameObject::Find("BGCamera")->transform();
  engine::Transform& part1 = engine::GameObject::Find("part1")->transform();
  engine::Transform& part2 = engine::GameObject::Find("part2")->transform();
  const float length = SceneryBuilder::kSegmentLength;
  const int framesPerSegment = static_cast<int>(length / 0.1f);
  runner.Step(framesPerSegment - 2);
  EXPECT_EQ(roller->partIndex(), 1);
  EXPECT_FLOAT_EQ(part1.localPosition().z, 0.0f);
  runner.Step(4);
  EXPECT_EQ(roller->partIndex(), 2);
  EXPECT_NEAR(part1.localPosition().z, 2 * length, 1e-3);
  EXPECT_NEAR(engine::GameObject::Find("ground")->transform().localPosition().z, camera.localPosition().z, 1e-3);
  runner.Step(framesPerSegment * 3);
  EXPECT_EQ(roller->partIndex(), 5);
  // The camera is always inside the segment behind, with the other one ahead.
  const float behind = std::min(part1.localPosition().z, part2.localPosition().z);
  EXPECT_LE(behind, camera.localPosition().z);
  EXPECT_GT(behind + length, camera.localPosition().z);
  EXPECT_NEAR(std::abs(part1.localPosition().z - part2.localPosition().z), length, 1e-3);
}
