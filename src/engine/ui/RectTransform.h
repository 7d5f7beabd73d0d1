#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

// A rectangle in the canvas, laid out relative to its parent's rectangle: the anchors pick points
// (or a stretched area) of the parent, sizeDelta adds to the anchored area's size, the pivot is the
// element's origin, and anchoredPosition places the pivot from the anchor point. The position is
// kept in the transform's local position, so moving the transform moves the element.
// Units are canvas units (the reference resolution, 720 wide).
class RectTransform : public Cloneable<RectTransform> {
 public:
  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // in the element's own space, origin at the pivot
    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(const glm::vec2& p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  };

  const glm::vec2& anchorMin() const { return anchorMin_; }
  void SetAnchorMin(const glm::vec2& v);
  const glm::vec2& anchorMax() const { return anchorMax_; }
  void SetAnchorMax(const glm::vec2& v);
  // Sets both anchors to one point (the common case).
  void SetAnchors(const glm::vec2& min, const glm::vec2& max);
  const glm::vec2& pivot() const { return pivot_; }
  void SetPivot(const glm::vec2& v);
  const glm::vec2& sizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(const glm::vec2& v) { sizeDelta_ = v; }
  glm::vec2 anchoredPosition() const;
  void SetAnchoredPosition(const glm::vec2& p);
  // Fills the parent: anchors 0..1, no size delta, centred.
  void StretchToParent();

  // Size of the parent's rectangle (the canvas size for a canvas's direct children).
  glm::vec2 parentSize() const;
  Rect rect() const;
  Rect RectForParentSize(const glm::vec2& parentSize) const;
  // The element's corners in root-canvas space: bottom left, top left, top right, bottom right.
  void GetCanvasCorners(glm::vec2 corners[4]) const;

  // The rect transform of an object, or null.
  static RectTransform* Of(const GameObject* object);

  // Re-applies the anchors after the parent's size changed (a new screen shape), keeping the
  // anchored position. Layout passes call it; SyncChain does it for every rect up to the canvas.
  void SyncAnchors(const glm::vec2& parentSize, const glm::vec2& parentPivot);
  void SyncChain();

 private:
  glm::vec2 AnchorOffset(const glm::vec2& parentSize, const glm::vec2& parentPivot) const;
  glm::vec2 parentPivot() const;

  glm::vec2 anchorMin_{0.5f};
  glm::vec2 anchorMax_{0.5f};
  glm::vec2 pivot_{0.5f};
  glm::vec2 sizeDelta_{100.0f};
  // The anchor offset currently included in the transform's local position.
  glm::vec2 appliedOffset_{0.0f};
};

}  // namespace engine
