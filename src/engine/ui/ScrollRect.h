#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class RectTransform;

// A vertical scroll view: dragging (mouse or finger) or the wheel over it moves `content` inside
// `viewport`. The content hangs from the viewport's top (anchor and pivot at its top centre), so
// its anchored y is the scroll offset: 0 at the top, content height - viewport height at the
// bottom. A released drag glides on and slows down. Put a RectMask2D on the viewport to clip.
class ScrollRect : public Cloneable<ScrollRect>,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  ScrollRect() = default;
  // A clone keeps the settings but not the listeners, which capture the original's owner.
  ScrollRect(const ScrollRect& other);

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  // Canvas units per wheel step.
  float scrollSensitivity = 90.0f;
  bool inertia = true;
  // Share of the glide speed left after one second.
  float decelerationRate = 0.135f;
  // Called with (0, vertical normalised position) whenever the offset changes.
  UIEvent<glm::vec2> onValueChanged;

  float scrollOffset() const;
  float maxScrollOffset() const;
  // Clamped to 0..maxScrollOffset(); calls onValueChanged when the offset moves.
  void SetScrollOffset(float offset);
  // 1 at the top, 0 at the bottom (1 when everything fits).
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value);
  float velocity() const { return velocity_; }
  void StopMovement() { velocity_ = 0.0f; }
  bool dragging() const { return dragging_; }

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;
  void LateUpdate() override;

 private:
  float PixelsToCanvas(float pixels) const;
  float ViewportHeight() const;

  float velocity_ = 0.0f;  // canvas units per second, positive towards the bottom
  float dragMoved_ = 0.0f;
  bool dragging_ = false;
};

}  // namespace engine
