#pragma once
#include "engine/core/Component.h"

// A developer overlay: the measured frame rate in large orange text, measured over two seconds.
// It also sets the application's target frame rate.
class ShowFPS : public engine::Component {
 public:
  int TargetFrame = 30;
  float fpsMeasuringDelta = 2.0f;
  float timePassed = 0.0f;
  int m_FrameCount = 0;
  float m_FPS = 0.0f;

  void Start() override;
  void Update() override;
  void OnGUI();
};
