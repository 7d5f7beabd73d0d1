#pragma once
#include "engine/core/Component.h"

// A developer overlay: the frame rate, updated twice a second, with the process's allocated
// memory and heap in use.
class FPSCounterManager : public engine::Component {
 public:
  int frameCount = 0;
  float rateDuration = 0.0f;
  int fps = 0;

  void Start() override;
  void Update() override;
  void OnGUI();
};
