#include "engine/ui/CanvasWalker.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {

namespace {
void ApplyGroup(const GameObject& object, CanvasWalker::Node& node) {
  if (CanvasGroup* group = object.GetComponent<CanvasGroup>()) {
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
}  // namespace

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
      size = glm::vec2(0.0f);
    }
    ApplyGroup(*object, node);
    visit(node);
    WalkChildren(node, size, pivot, visit);
  }
}

}  // namespace engine
