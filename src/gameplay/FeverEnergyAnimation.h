#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/random/Random.h"

// Sits on the fever gauge: on GetFeverEnergy an energy image flies in an arc from the sight to
// the gauge and vanishes a moment after it arrives.
class FeverEnergyAnimation : public engine::Component {
 public:
  void Start() override;
  void OnGetFeverEnergy();

  // The image cloned for each fly-in (kept hidden itself).
  engine::GameObject* energy = nullptr;

  static constexpr float kFlightSeconds = 0.3f;
  static constexpr float kLingerSeconds = 0.2f;

 private:
  // Which arc the energy flies is cosmetic: kept out of the game's random sequence.
  engine::Random flightRandom_{0xfe7e2ULL};
};
