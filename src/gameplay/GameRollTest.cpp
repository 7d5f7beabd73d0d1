/*
 * Walks the camera and ground forward a step per frame, and whenever the camera has covered
 * another segment length, moves the rear segment in front and swaps the two pointers.
 */
#include "gameplay/GameRollTest.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/io/Log.h"

namespace {
engine::Transform* FindTransform(const char* name) {
  engine::GameObject* o = engine::GameObject::Find(name);
  return o ? &o->transform() : nullptr;
}
}  // namespace

void GameRollTest::Start() {
  camera_ = FindTransform("BGCamera");
  ground_ = FindTransform("ground");
  part1_ = FindTransform("part1");
  part2_ = FindTransform("part2");
  if (!camera_ || !ground_ || !part1_ || !part2_) {
    engine::Log::Warn("Scene", "roll preview needs BGCamera, ground, part1 and part2");
    SetEnabled(false);
    return;
  }
  // Segment length, taken from the spacing of the two parts; if part2 is not ahead of part1,
  // Update does nothing.
  pos_ = part2_->localPosition().z - part1_->localPosition().z;
}

void GameRollTest::Update() {
  if (!camera_ || pos_ <= 0.0f) return;
  camera_->Translate({0, 0, step});
  ground_->Translate({0, 0, step});
  // With a length of 20, segments jump at camera z 20, 40, 60.
  if (camera_->localPosition().z >= pos_ * static_cast<float>(partIndex_)) {
    part1_->SetLocalPosition(part2_->localPosition() + glm::vec3(0, 0, pos_));
    std::swap(part1_, part2_);
    ++partIndex_;
  }
}
