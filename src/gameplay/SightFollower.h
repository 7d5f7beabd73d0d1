#pragma once
#include <string>

#include "engine/core/Component.h"

// Keeps its object's local x at a fraction of another object's local x, so the player's gun
// swings with the hit volume that the sight steers.
class SightFollower : public engine::Cloneable<SightFollower> {
 public:
  explicit SightFollower(std::string targetPath = "NoteSpace/CheckObj", float factor = 1.0f)
      : targetPath_(std::move(targetPath)), factor_(factor) {}
  void LateUpdate() override;

 private:
  std::string targetPath_;
  float factor_;
};
