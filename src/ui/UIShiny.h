#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "ui/MoveMethod.h"

namespace engine {
class RectTransform;
}

// A highlight that sweeps across an area again and again (a shine over a button).
class UIShiny : public engine::Component {
 public:
  // The area swept and the moving highlight inside it.
  engine::Ref<engine::RectTransform> rootImage;
  engine::Ref<engine::RectTransform> rightImage;
  MoveMethod moveMethod = MoveMethod::Horizontal;
  float speed = 5.0f;
  float width = 0.0f;
  float height = 0.0f;

  void Start() override;
  void Update() override;
};
