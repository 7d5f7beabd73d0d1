/*
 * Maps points between the screen, the root canvas and an element's own rectangle. Both directions
 * pass through canvas space: the canvas converts between screen and canvas points, and the product
 * of local matrices, or its inverse, covers the way to the element. Nothing is cached, so each
 * call walks the parent chain again and sees the hierarchy as it is now.
 */
#include "engine/ui/RectTransformUtility.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Canvas* RectTransformUtility::RootCanvasOf(const Transform& element) {
  Canvas* root = nullptr;
  // The walk goes on past the first hit, so with nested canvases the outermost one wins.
  for (const Transform* t = &element; t; t = t->parent()) {
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) root = c;
  }
  return root;
}

glm::mat4 RectTransformUtility::LocalToCanvasMatrix(const Transform& element) {
  // Product of local matrices below the root canvas (the canvas itself is the origin).
  glm::mat4 m(1.0f);
  const Transform* t = &element;
  Canvas* root = RootCanvasOf(element);
  while (t && !(root && t->gameObject() == root->gameObject())) {
    // The parent's matrix goes on the left, so a point passes through the element's own matrix
    // first and its ancestors' after.
    m = t->localMatrix() * m;
    t = t->parent();
  }
  return m;
}

std::optional<glm::vec2> RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                                  const glm::vec2& screenPoint,
                                                                                  const Camera*) {
  Canvas* canvas = RootCanvasOf(*rect.transform());
  if (!canvas) return std::nullopt;
  const glm::vec2 canvasPoint = canvas->ScreenToCanvas(screenPoint);
  const glm::mat4 inv = glm::inverse(LocalToCanvasMatrix(*rect.transform()));
  return glm::vec2(inv * glm::vec4(canvasPoint, 0.0f, 1.0f));
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, const glm::vec2& screenPoint,
                                                        const Camera* camera) {
  auto local = ScreenPointToLocalPointInRectangle(rect, screenPoint, camera);
  return local && rect.rect().Contains(*local);
}

glm::vec2 RectTransformUtility::LocalPointToScreenPoint(const RectTransform& rect, const glm::vec2& localPoint) {
  Canvas* canvas = RootCanvasOf(*rect.transform());
  const glm::vec2 canvasPoint = glm::vec2(LocalToCanvasMatrix(*rect.transform()) * glm::vec4(localPoint, 0.0f, 1.0f));
  // Off any canvas the chain was multiplied up to the topmost ancestor, and that point is returned
  // unconverted.
  return canvas ? canvas->CanvasToScreen(canvasPoint) : canvasPoint;
}

}  // namespace engine
