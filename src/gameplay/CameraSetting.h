#pragma once
#include "engine/core/Component.h"

// Fits the camera's vertical field of view to the screen's shape when it starts: the design view
// on a 16:9 tall screen, the wider one on a 20:9 tall screen, and the same line beyond.
class CameraSetting : public engine::Cloneable<CameraSetting> {
 public:
  float designField = 45.0f;
  float scaleField = 54.0f;

  void Start() override;
  // The value at x3 of the line through (x1, y1) and (x2, y2).
  static float GetEquationY(float x1, float y1, float x2, float y2, float x3);
};
