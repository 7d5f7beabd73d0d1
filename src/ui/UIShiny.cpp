/*
 * Start measures the area and parks the highlight at minus one full extent on the chosen axis;
 * Update then moves it at a steady speed and sends it back there once it reaches plus one extent.
 */
#include "ui/UIShiny.h"

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/RectTransform.h"

void UIShiny::Start() {
  engine::RectTransform* area = rootImage.Get();
  engine::RectTransform* shine = rightImage.Get();
  if (!area || !shine) return;
  width = area->rect().width;
  height = area->rect().height;
  glm::vec3 p = shine->gameObject()->transform().localPosition();
  if (moveMethod == MoveMethod::Horizontal) {
    p.x = -width;
  } else {
    p.y = -height;
  }
  shine->gameObject()->transform().SetLocalPosition(p);
}

void UIShiny::Update() {
  engine::RectTransform* shine = rightImage.Get();
  if (!shine) return;
  engine::Transform& t = shine->gameObject()->transform();
  glm::vec3 p = t.localPosition();
  // The default speed of 5 gives 500 units a second, so with a width of 200 the sweep from -200 to
  // 200 takes 0.8 s.
  const float step = speed * 100.0f * static_cast<float>(engine::Time::Get().deltaTime());
  float& along = moveMethod == MoveMethod::Horizontal ? p.x : p.y;
  const float extent = moveMethod == MoveMethod::Horizontal ? width : height;
  along += step;
  if (along >= extent) along = -extent;
  t.SetLocalPosition(p);
}
