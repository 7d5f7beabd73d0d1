#pragma once
#include <string>

#include "engine/core/Component.h"

// Keeps its object level with a camera along the road (z), so effects that belong to the scenery
// (the speed lines) travel with the view while the segments roll past.
class SceneryFollower : public engine::Cloneable<SceneryFollower> {
 public:
  explicit SceneryFollower(std::string cameraName = "BGCamera", float offsetZ = 0.0f)
      : cameraName_(std::move(cameraName)), offsetZ_(offsetZ) {}
  void LateUpdate() override;

 private:
  std::string cameraName_;
  float offsetZ_;
};
