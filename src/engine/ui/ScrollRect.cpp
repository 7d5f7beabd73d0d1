/*
 * Scrolls the content vertically by changing its anchored y. Drag, wheel and glide all go through
 * SetScrollOffset, which clamps the offset and tells the listeners. While a drag lasts, its events
 * add up in dragMoved_ and LateUpdate turns the sum into a smoothed velocity_; after release
 * LateUpdate moves the content by that velocity until it gets slow or reaches an end.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

namespace {
// Below this glide speed (canvas units per second) the content stops.
constexpr float kStopSpeed = 5.0f;
}  // namespace

// The drag state is not copied either: a clone made in the middle of a drag or glide starts at
// rest.
ScrollRect::ScrollRect(const ScrollRect& other)
    : Cloneable<ScrollRect>(other),
      content(other.content),
      viewport(other.viewport),
      scrollSensitivity(other.scrollSensitivity),
      inertia(other.inertia),
      decelerationRate(other.decelerationRate) {}

float ScrollRect::ViewportHeight() const {
  if (RectTransform* view = viewport.Get()) return view->rect().height;
  if (RectTransform* own = RectTransform::Of(gameObject())) return own->rect().height;
  return 0.0f;
}

float ScrollRect::scrollOffset() const {
  RectTransform* c = content.Get();
  return c ? c->anchoredPosition().y : 0.0f;
}

float ScrollRect::maxScrollOffset() const {
  RectTransform* c = content.Get();
  // Content shorter than the viewport gives 0, not a negative range, which also keeps the bounds
  // of the clamp in SetScrollOffset in order.
  return c ? std::max(0.0f, c->rect().height - ViewportHeight()) : 0.0f;
}

void ScrollRect::SetScrollOffset(float offset) {
  RectTransform* c = content.Get();
  if (!c) return;
  const float clamped = std::clamp(offset, 0.0f, maxScrollOffset());
  const glm::vec2 at = c->anchoredPosition();
  // Pushing against an end stops here, so listeners hear only of real moves.
  if (at.y == clamped) return;
  c->SetAnchoredPosition({at.x, clamped});
  onValueChanged.Invoke(glm::vec2(0.0f, verticalNormalizedPosition()));
}

float ScrollRect::verticalNormalizedPosition() const {
  const float range = maxScrollOffset();
  // An offset of 150 in a range of 600 gives 0.75. The test for an empty range also avoids
  // dividing by zero.
  return range <= 0.0f ? 1.0f : 1.0f - scrollOffset() / range;
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
  SetScrollOffset((1.0f - std::clamp(value, 0.0f, 1.0f)) * maxScrollOffset());
}

float ScrollRect::PixelsToCanvas(float pixels) const {
  const Canvas* canvas = RectTransformUtility::RootCanvasOf(*transform());
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;
  return scale > 0.0f ? pixels / scale : pixels;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = 0.0f; }

void ScrollRect::OnBeginDrag(PointerEventData&) {
  dragging_ = true;
  velocity_ = 0.0f;
  dragMoved_ = 0.0f;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  // Screen y points up: a finger moving up pulls the content up, towards its end.
  const float move = PixelsToCanvas(eventData.delta.y);
  SetScrollOffset(scrollOffset() + move);
  // Several drag events may arrive in one frame, so they are summed until LateUpdate reads them.
  dragMoved_ += move;
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& eventData) {
  velocity_ = 0.0f;
  SetScrollOffset(scrollOffset() - eventData.scrollDelta.y * scrollSensitivity);
}

void ScrollRect::LateUpdate() {
  const float dt = static_cast<float>(Time::Get().unscaledDeltaTime());
  // The drag speed below divides by dt.
  if (dt <= 0.0f) return;
  if (dragging_) {
    // The speed of the last frames' drag, smoothed, becomes the glide on release.
    const float speed = dragMoved_ / dt;
    // Each frame closes part of the gap to the current speed: 20% at dt = 0.02. The cap at 1 keeps
    // frames longer than 0.1 s from overshooting.
    velocity_ = inertia ? velocity_ + (speed - velocity_) * std::min(1.0f, dt * 10.0f) : 0.0f;
    dragMoved_ = 0.0f;
    return;
  }
  if (velocity_ == 0.0f) return;
  // The power makes the slowdown independent of frame rate: at 0.135, a speed of 1000 is down to
  // 135 after one second.
  velocity_ *= std::pow(decelerationRate, dt);
  if (std::abs(velocity_) < kStopSpeed) {
    velocity_ = 0.0f;
    return;
  }
  const float before = scrollOffset();
  SetScrollOffset(before + velocity_ * dt);
  if (scrollOffset() == before) velocity_ = 0.0f;  // at an end
}

}  // namespace engine
