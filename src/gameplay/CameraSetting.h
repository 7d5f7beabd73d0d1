#pragma once
#include "engine/core/Component.h"

// Fits the camera's vertical field of view to the screen's shape: the design view on a 16:9 tall
// screen, the wider one on a 20:9 tall screen, and the same line beyond down to a 4:3 tablet;
// squarer and landscape screens keep the tablet's view. Refitted when the window changes shape.
class CameraSetting : public engine::Cloneable<CameraSetting> {
 public:
  float designField = 45.0f;
  float scaleField = 54.0f;

  void Start() override;
  void Update() override;
  // The value at x3 of the line through (x1, y1) and (x2, y2).
  static float GetEquationY(float x1, float y1, float x2, float y2, float x3);

 private:
  void Fit();
  int fittedWidth_ = 0;
  int fittedHeight_ = 0;
};
