#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

// On a HUD canvas: a small star where the player taps while no run is playing (in the menu,
// while waiting for the drag, when paused).
class TouchEffect : public engine::Cloneable<TouchEffect> {
 public:
  bool onTouchEff = true;

  void Start() override;
  void Update() override;
  engine::GameObject* effect() const { return effect_.Get(); }

 private:
  engine::Ref<engine::GameObject> effect_;
};
