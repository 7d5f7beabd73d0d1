#pragma once
#include "engine/core/Component.h"

// Counts what a run judged, from the gameplay events: Perfect and Cool hits, misses, bombs hit,
// the longest combo and how the run was ended.
class RunRecorder : public engine::Component {
 public:
  void Awake() override;
  void LateUpdate() override;
  void Reset();

  int perfect = 0;
  int cool = 0;
  int miss = 0;
  int bombsHit = 0;
  int maxCombo = 0;
  bool gaveUp = false;  // the run ended through a refused revive

 private:
  void TakeCombo();
};
