#pragma once
#include <optional>

#include <glm/glm.hpp>

namespace engine {

class Camera;
class Canvas;
class RectTransform;
class Transform;

// Conversions between screen points (pixels, origin bottom left), root-canvas space and the local
// space of an element.
class RectTransformUtility {
 public:
  // From the element's local space to its root canvas's space (centre origin, y up).
  static glm::mat4 LocalToCanvasMatrix(const Transform& element);
  // The root canvas above (or at) the element; null outside any canvas.
  static Canvas* RootCanvasOf(const Transform& element);
  // The screen point in the rectangle's local space; empty when the element is on no canvas.
  // The camera is accepted for symmetry with world-space use; screen canvases ignore it.
  static std::optional<glm::vec2> ScreenPointToLocalPointInRectangle(const RectTransform& rect, const glm::vec2& screenPoint,
                                                                     const Camera* camera = nullptr);
  static bool RectangleContainsScreenPoint(const RectTransform& rect, const glm::vec2& screenPoint,
                                           const Camera* camera = nullptr);
  // Screen point of an element's local point.
  static glm::vec2 LocalPointToScreenPoint(const RectTransform& rect, const glm::vec2& localPoint);
};

}  // namespace engine
