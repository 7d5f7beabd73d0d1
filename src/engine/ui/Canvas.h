#pragma once
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

class Camera;

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };

// The root of a UI tree. Its size is the reference resolution (portrait, 720 x 1280) expanded to
// the screen's shape: a taller screen gives a taller canvas, a wider one a wider canvas, so the
// reference area always fits. A camera canvas is drawn when its camera draws; overlay canvases
// after every camera. Higher sorting orders draw (and take pointer events) on top.
// A canvas nested in another draws as part of its parent; disabling it hides its tree.
class Canvas : public Cloneable<Canvas> {
 public:
  CanvasRenderMode renderMode() const { return renderMode_; }
  void SetRenderMode(CanvasRenderMode mode) { renderMode_ = mode; }
  Camera* worldCamera() const { return worldCamera_.Get(); }
  void SetWorldCamera(Camera* camera);
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  const glm::vec2& referenceResolution() const { return reference_; }
  void SetReferenceResolution(const glm::vec2& r) { reference_ = r; }

  bool isRootCanvas() const;
  Canvas* rootCanvas();
  // Screen pixels per canvas unit.
  float scaleFactor() const;
  glm::vec2 canvasSize() const;
  // Canvas point (origin at the centre, y up) to screen pixels (origin bottom left), and back.
  glm::vec2 CanvasToScreen(const glm::vec2& canvasPoint) const;
  glm::vec2 ScreenToCanvas(const glm::vec2& screenPoint) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  CanvasRenderMode renderMode_ = CanvasRenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera_;
  int sortingOrder_ = 0;
  glm::vec2 reference_{720.0f, 1280.0f};
};

}  // namespace engine
