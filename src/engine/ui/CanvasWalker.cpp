/*
 * Flattens a canvas tree into a depth-first series of visits, handing the visitor a node with its
 * accumulated transform, group settings and clip rectangle. Each child starts as a copy of its
 * parent's node, so inherited state flows down and does not leak between siblings. Rectangles are
 * resolved during the walk, from the parent size passed down at each level.
 */
#include "engine/ui/CanvasWalker.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"

namespace engine {

namespace {
void ApplyGroup(const GameObject& object, CanvasWalker::Node& node) {
  if (CanvasGroup* group = object.GetComponent<CanvasGroup>()) {
    // Replaces the inherited values instead of combining them: under a parent alpha of 0.5, a
    // group of 0.8 gives 0.8 here but 0.4 in the other branch.
    if (group->ignoreParentGroups()) {
      node.alpha = group->alpha();
      node.blocksRaycasts = group->blocksRaycasts();
      node.interactable = group->interactable();
    } else {
      node.alpha *= group->alpha();
      node.blocksRaycasts = node.blocksRaycasts && group->blocksRaycasts();
      node.interactable = node.interactable && group->interactable();
    }
  }
}

void ApplyMask(const GameObject& object, CanvasWalker::Node& node) {
  RectMask2D* mask = object.GetComponent<RectMask2D>();
  if (!mask || !mask->enabled()) return;
  const glm::vec4 bounds = CanvasWalker::Bounds(node);
  if (!node.clipped) {
    node.clipRect = bounds;
  } else {
    // Nested masks intersect. Disjoint ones leave a minimum above its maximum, and InsideClip then
    // rejects every point.
    node.clipRect = glm::vec4(glm::max(glm::vec2(node.clipRect), glm::vec2(bounds)),
                              glm::min(glm::vec2(node.clipRect.z, node.clipRect.w), glm::vec2(bounds.z, bounds.w)));
  }
  node.clipped = true;
}
}  // namespace

glm::vec4 CanvasWalker::Bounds(const Node& node) {
  const RectTransform::Rect& r = node.rect;
  const glm::vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
  glm::vec2 lo(1e30f), hi(-1e30f);
  // All four corners are transformed, because rotation or a negative scale can change which of
  // them is the extreme.
  for (const glm::vec2& c : corners) {
    const glm::vec2 p(node.toCanvas * glm::vec4(c, 0.0f, 1.0f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi};
}

void CanvasWalker::Walk(Canvas& root, const Visitor& visit) {
  GameObject* object = root.gameObject();
  if (!object->activeInHierarchy() || !root.enabled()) return;
  Node node;
  node.object = object;
  const glm::vec2 size = root.canvasSize();
  node.rect = RectTransform::Rect{-size.x / 2, -size.y / 2, size.x, size.y};
  ApplyGroup(*object, node);
  visit(node);
  WalkChildren(node, size, glm::vec2(0.5f), visit);
}

void CanvasWalker::WalkChildren(const Node& parent, const glm::vec2& parentSize, const glm::vec2& parentPivot,
                                const Visitor& visit) {
  for (Transform* child : parent.object->transform().children()) {
    GameObject* object = child->gameObject();
    if (!object->activeSelf() || object->IsBeingDestroyed()) continue;
    if (Canvas* nested = object->GetComponent<Canvas>(); nested && !nested->enabled()) continue;
    RectTransform* rt = object->GetComponent<RectTransform>();
    if (rt) rt->SyncAnchors(parentSize, parentPivot);
    Node node = parent;
    node.object = object;
    node.toCanvas = parent.toCanvas * child->localMatrix();
    glm::vec2 size = parentSize;
    glm::vec2 pivot = parentPivot;
    if (rt) {
      node.rect = rt->RectForParentSize(parentSize);
      size = glm::vec2(node.rect.width, node.rect.height);
      pivot = rt->pivot();
    } else {
      // A plain transform under a canvas: a zero-size point.
      node.rect = RectTransform::Rect{};
      // Rect transforms below a plain transform are therefore laid out against a zero-size parent.
      size = glm::vec2(0.0f);
    }
    ApplyGroup(*object, node);
    // Runs before the visit, so a mask clips its own node as well as its descendants.
    ApplyMask(*object, node);
    visit(node);
    WalkChildren(node, size, pivot, visit);
  }
}

}  // namespace engine
