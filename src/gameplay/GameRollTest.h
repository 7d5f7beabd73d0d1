#pragma once
#include "engine/core/Component.h"

namespace engine {
class Transform;
}

// Rolls a scenery without the game controller, to preview a look: the camera and the ground move
// forward by a fixed step each frame, and the segment behind leapfrogs the one ahead.
class GameRollTest : public engine::Cloneable<GameRollTest> {
 public:
  float step = 0.1f;

  void Start() override;
  void Update() override;

  int partIndex() const { return partIndex_; }

 private:
  engine::Transform* camera_ = nullptr;
  engine::Transform* ground_ = nullptr;
  engine::Transform* part1_ = nullptr;
  engine::Transform* part2_ = nullptr;
  float pos_ = 0.0f;
  int partIndex_ = 1;
};
