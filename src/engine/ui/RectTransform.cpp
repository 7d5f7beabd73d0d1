/*
 * Lays a rectangle out against its parent and stores the result in the transform. The rule
 * throughout is that the local x and y equal the anchored position plus appliedOffset_, so the two
 * must change together. Sizes are not stored: rect() asks parentSize(), which asks the parent's
 * rect(), up to the root canvas. Positions can lag behind a resized parent until SyncChain runs,
 * which reading or setting the anchored position does by itself.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

RectTransform* RectTransform::Of(const GameObject* object) {
  return object ? object->GetComponent<RectTransform>() : nullptr;
}

void RectTransform::SetAnchorMin(const glm::vec2& v) {
  const glm::vec2 p = anchoredPosition();
  anchorMin_ = v;
  SetAnchoredPosition(p);
}

void RectTransform::SetAnchorMax(const glm::vec2& v) {
  const glm::vec2 p = anchoredPosition();
  anchorMax_ = v;
  SetAnchoredPosition(p);
}

void RectTransform::SetAnchors(const glm::vec2& min, const glm::vec2& max) {
  // The anchored position is kept, so the element moves with its anchors: going from 0.5 to 0 in a
  // parent 720 wide with a centred pivot shifts local x by -360.
  const glm::vec2 p = anchoredPosition();
  anchorMin_ = min;
  anchorMax_ = max;
  SetAnchoredPosition(p);
}

void RectTransform::SetPivot(const glm::vec2& v) {
  const glm::vec2 p = anchoredPosition();
  pivot_ = v;
  SetAnchoredPosition(p);
}

void RectTransform::StretchToParent() {
  anchorMin_ = glm::vec2(0.0f);
  anchorMax_ = glm::vec2(1.0f);
  pivot_ = glm::vec2(0.5f);
  sizeDelta_ = glm::vec2(0.0f);
  SetAnchoredPosition(glm::vec2(0.0f));
}

glm::vec2 RectTransform::parentSize() const {
  Transform* parent = transform()->parent();
  // A root canvas has no parent rectangle to measure, so its own canvas size stands in, even if
  // its object has a parent.
  if (Canvas* canvas = gameObject()->GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) {
    return canvas->canvasSize();
  }
  if (!parent) return glm::vec2(0.0f);
  if (RectTransform* rt = Of(parent->gameObject())) return glm::vec2(rt->rect().width, rt->rect().height);
  return glm::vec2(0.0f);
}

glm::vec2 RectTransform::parentPivot() const {
  Transform* parent = transform()->parent();
  if (!parent) return glm::vec2(0.5f);
  if (RectTransform* rt = Of(parent->gameObject())) return rt->pivot();
  return glm::vec2(0.5f);
}

RectTransform::Rect RectTransform::RectForParentSize(const glm::vec2& parent) const {
  // With a parent of 720, anchors 0 to 1 and a delta of -40, the width is 680; a pivot of 0.5 then
  // puts x at -340.
  const glm::vec2 size = parent * (anchorMax_ - anchorMin_) + sizeDelta_;
  return Rect{-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

RectTransform::Rect RectTransform::rect() const {
  if (Canvas* canvas = gameObject()->GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) {
    const glm::vec2 size = canvas->canvasSize();
    return Rect{-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
  }
  return RectForParentSize(parentSize());
}

glm::vec2 RectTransform::AnchorOffset(const glm::vec2& parent, const glm::vec2& parentPivot) const {
  // The pivot also picks the point within a stretched area. The parent's pivot is subtracted
  // because local positions count from there: anchor 0 with parent pivot 0.5 and width 720 gives
  // -360.
  const glm::vec2 anchorPoint = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
  return (anchorPoint - parentPivot) * parent;
}

glm::vec2 RectTransform::anchoredPosition() const {
  if (!gameObject()) return glm::vec2(0.0f);
  // Reading may write: the local positions of this element and its ancestors are brought up to
  // date first.
  const_cast<RectTransform*>(this)->SyncChain();
  return glm::vec2(transform()->localPosition()) - appliedOffset_;
}

void RectTransform::SetAnchoredPosition(const glm::vec2& p) {
  if (!gameObject()) return;
  SyncChain();
  appliedOffset_ = AnchorOffset(parentSize(), parentPivot());
  const glm::vec2 local = p + appliedOffset_;
  const float z = transform()->localPosition().z;
  transform()->SetLocalPosition(glm::vec3(local, z));
}

void RectTransform::SyncAnchors(const glm::vec2& parent, const glm::vec2& pivot) {
  const glm::vec2 offset = AnchorOffset(parent, pivot);
  if (offset == appliedOffset_) return;
  glm::vec3 local = transform()->localPosition();
  // Only the difference is added, so a move made directly on the transform survives. If the offset
  // goes from -360 to -400, local x goes from -350 to -390 and the anchored 10 stays.
  local.x += offset.x - appliedOffset_.x;
  local.y += offset.y - appliedOffset_.y;
  transform()->SetLocalPosition(local);
  appliedOffset_ = offset;
}

void RectTransform::SyncChain() {
  if (!gameObject()) return;
  // Parents first: a parent's size decides the child's offset.
  if (Transform* parent = transform()->parent()) {
    if (RectTransform* rt = Of(parent->gameObject())) rt->SyncChain();
  }
  // A root canvas takes its size from the canvas and is not anchored, so its position is left
  // alone.
  if (Canvas* canvas = gameObject()->GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) return;
  SyncAnchors(parentSize(), parentPivot());
}

void RectTransform::GetCanvasCorners(glm::vec2 corners[4]) const {
  const_cast<RectTransform*>(this)->SyncChain();
  const Rect r = rect();
  const glm::mat4 m = RectTransformUtility::LocalToCanvasMatrix(*transform());
  const glm::vec2 local[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
  for (int i = 0; i < 4; ++i) corners[i] = glm::vec2(m * glm::vec4(local[i], 0.0f, 1.0f));
}

}  // namespace engine
