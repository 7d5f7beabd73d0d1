/*
 * Converts between screen pixels and canvas units and finds the outermost canvas of a tree. The
 * canvas size and both point conversions derive from scaleFactor(), which reads the screen size on
 * each call, so they follow a resize without any update step. Enabling and disabling adds the
 * canvas to the render system and removes it.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"

namespace engine {

void Canvas::SetWorldCamera(Camera* camera) {
  worldCamera_ = camera;
  // Passing null clears the camera but leaves the render mode as it was.
  if (camera) renderMode_ = CanvasRenderMode::ScreenSpaceCamera;
}

bool Canvas::isRootCanvas() const {
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    if (t->gameObject()->GetComponent<Canvas>()) return false;
  }
  return true;
}

Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    // No early exit: the last canvas found is the outermost.
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) root = c;
  }
  return root;
}

float Canvas::scaleFactor() const {
  // Expand: the whole reference area stays visible on any screen shape.
  const float sx = static_cast<float>(Screen::width()) / reference_.x;
  const float sy = static_cast<float>(Screen::height()) / reference_.y;
  // The smaller ratio wins: a 1440 x 1920 screen with the default reference gives min(2, 1.5) =
  // 1.5 and a 960 x 1280 canvas.
  return std::min(sx, sy);
}

glm::vec2 Canvas::canvasSize() const {
  const float s = scaleFactor();
  return glm::vec2(static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s);
}

glm::vec2 Canvas::CanvasToScreen(const glm::vec2& p) const {
  return p * scaleFactor() + glm::vec2(Screen::width(), Screen::height()) * 0.5f;
}

glm::vec2 Canvas::ScreenToCanvas(const glm::vec2& p) const {
  return (p - glm::vec2(Screen::width(), Screen::height()) * 0.5f) / scaleFactor();
}

void Canvas::OnEnable() { RenderSystem::Get().Add(this); }
void Canvas::OnDisable() { RenderSystem::Get().Remove(this); }

}  // namespace engine
