#pragma once
#include <functional>

#include <glm/glm.hpp>

#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;
class GameObject;

// Walks a root canvas's tree in drawing order (parents before children, siblings in order), with
// each element's placement in canvas space and what its canvas groups say. Inactive objects and
// disabled nested canvases are skipped with their subtrees.
class CanvasWalker {
 public:
  struct Node {
    GameObject* object = nullptr;
    glm::mat4 toCanvas{1.0f};
    RectTransform::Rect rect;
    float alpha = 1.0f;
    bool blocksRaycasts = true;
    bool interactable = true;
    // Set below a RectMask2D: only the part inside clipRect (min x, min y, max x, max y in
    // canvas space) is drawn and hit.
    bool clipped = false;
    glm::vec4 clipRect{0.0f};
    bool InsideClip(const glm::vec2& canvasPoint) const {
      return !clipped || (canvasPoint.x >= clipRect.x && canvasPoint.y >= clipRect.y && canvasPoint.x <= clipRect.z &&
                          canvasPoint.y <= clipRect.w);
    }
  };
  // Canvas-space bounds (min x, min y, max x, max y) of a node's rectangle.
  static glm::vec4 Bounds(const Node& node);
  using Visitor = std::function<void(const Node&)>;

  static void Walk(Canvas& root, const Visitor& visit);

 private:
  static void WalkChildren(const Node& parent, const glm::vec2& parentSize, const glm::vec2& parentPivot, const Visitor& visit);
};

}  // namespace engine
