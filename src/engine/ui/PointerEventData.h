#pragma once
#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace engine {

// One pointer (the mouse button or a finger) as the event system tracks it between its press and
// release. Positions are screen pixels, origin bottom left.
struct PointerEventData {
  static constexpr int kMouseLeft = -1;
  static constexpr int kMouseRight = -2;

  int pointerId = kMouseLeft;
  glm::vec2 position{0.0f};
  glm::vec2 delta{0.0f};
  glm::vec2 pressPosition{0.0f};
  glm::vec2 scrollDelta{0.0f};  // wheel steps of a scroll event
  Ref<GameObject> pointerEnter;     // topmost object under the pointer
  Ref<GameObject> rawPointerPress;  // object hit at the press
  Ref<GameObject> pointerPress;     // object that took the press (or would take the click)
  Ref<GameObject> pointerDrag;      // object that takes the drag
  bool dragging = false;
  bool eligibleForClick = false;
  bool used = false;
  int clickCount = 0;
  double clickTime = 0.0;
};

}  // namespace engine
