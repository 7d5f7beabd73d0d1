#pragma once
#include "gameplay/ScoreConfig.h"

// The fixed numbers of a run's rules, apart from the run itself so that a reader of the numbers
// (the controller's HUD, a panel) does not rebuild with every change to the run.
struct RunRules {
  static constexpr ScoreConfig Perfect{150, 250, 50, 50};
  static constexpr ScoreConfig Cool{100, 150, 20, 20};
  // Sideways distance (note space) up to which a contact is Perfect.
  static constexpr float kPerfectDistance = 0.15f;
  static constexpr float feverDurationTime = 7.0f;
  static constexpr float feverEnergyLimit = 60.0f;
  // Fever energy a miss outside immunity, or a bomb hit, takes away.
  static constexpr int kMissFeverLoss = 5;
  static constexpr int HPLimit = 3;
  static constexpr int RebornLimit = 1;
  // The extra hit points of an endless run's offer.
  static constexpr int kExtraHp = 2;
  static constexpr float kHpLossImmunity = 1.0f;
  static constexpr float kReviveImmunity = 2.0f;
};
