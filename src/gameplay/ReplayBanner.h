#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

// The "Replay" banner over the run while a replay plays, so nobody takes it for live play.
class ReplayBanner : public engine::Component {
 public:
  // The banner under `canvas`, hidden until a replay plays.
  static ReplayBanner* Build(engine::GameObject* canvas);

  void Update() override;

  engine::Ref<engine::GameObject> banner;
};
