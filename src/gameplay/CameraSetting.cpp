#include "gameplay/CameraSetting.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"

namespace {
constexpr float kFlattest = 4.0f / 3.0f;
}

void CameraSetting::Start() { Fit(); }

void CameraSetting::Update() {
  if (engine::Screen::width() != fittedWidth_ || engine::Screen::height() != fittedHeight_) Fit();
}

void CameraSetting::Fit() {
  fittedWidth_ = engine::Screen::width();
  fittedHeight_ = engine::Screen::height();
  auto* camera = gameObject()->GetComponent<engine::Camera>();
  if (!camera) return;
  // The line holds down to a 4:3 tablet; a squarer or landscape screen (a desktop window) keeps the
  // tablet's view, so the lanes and their vanishing point stay whole and the scenery widens to the
  // sides instead of the view closing in.
  const float tallness =
      std::max(kFlattest, static_cast<float>(engine::Screen::height()) / static_cast<float>(engine::Screen::width()));
  camera->SetFieldOfView(GetEquationY(16.0f / 9.0f, designField, 20.0f / 9.0f, scaleField, tallness));
}

float CameraSetting::GetEquationY(float x1, float y1, float x2, float y2, float x3) {
  if (x2 == x1) return y1;
  return y1 + (y2 - y1) * (x3 - x1) / (x2 - x1);
}
