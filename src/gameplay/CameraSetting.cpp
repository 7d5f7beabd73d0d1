#include "gameplay/CameraSetting.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"

void CameraSetting::Start() {
  auto* camera = gameObject()->GetComponent<engine::Camera>();
  if (!camera) return;
  const float tallness = static_cast<float>(engine::Screen::height()) / static_cast<float>(engine::Screen::width());
  camera->SetFieldOfView(GetEquationY(16.0f / 9.0f, designField, 20.0f / 9.0f, scaleField, tallness));
}

float CameraSetting::GetEquationY(float x1, float y1, float x2, float y2, float x3) {
  if (x2 == x1) return y1;
  return y1 + (y2 - y1) * (x3 - x1) / (x2 - x1);
}
