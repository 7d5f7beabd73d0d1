/*
 * Static shortcuts that forward each query to the event system and keep no state of their own, so
 * their answers are as current as the event system's.
 */
#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui/EventSystem.h"

namespace engine {

// Polled input of the current frame, read from the event system.
class Input {
 public:
  static glm::vec2 mousePosition() { return EventSystem::Get().mousePosition(); }
  static bool GetMouseButton(int button) { return EventSystem::Get().GetMouseButton(button); }
  static bool GetMouseButtonDown(int button) { return EventSystem::Get().GetMouseButtonDown(button); }
  static bool GetMouseButtonUp(int button) { return EventSystem::Get().GetMouseButtonUp(button); }
  static bool GetKey(KeyCode key) { return EventSystem::Get().GetKey(key); }
  static bool GetKeyDown(KeyCode key) { return EventSystem::Get().GetKeyDown(key); }
  static bool GetKeyUp(KeyCode key) { return EventSystem::Get().GetKeyUp(key); }
  static int touchCount() { return static_cast<int>(EventSystem::Get().touches().size()); }
  // Returns a copy, which the caller can keep. The index must be from 0 to touchCount() - 1; a
  // negative one becomes huge in the cast and fails the bounds check of at().
  static Touch GetTouch(int index) { return EventSystem::Get().touches().at(static_cast<size_t>(index)); }
};

}  // namespace engine
