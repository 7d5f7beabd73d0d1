#pragma once
#include <vector>

#include <glm/glm.hpp>

namespace engine {
class Button;
class Canvas;
class GameObject;
}  // namespace engine

class TouchStrip;

// The buttons a player could press now, on every root canvas of the active and the persistent
// scene, in drawing order: active, enabled, interactable (their canvas groups too), on screen, and
// the topmost thing under their centre. With `withSliders`, the sliders that keys can step too.
class PressableButtons {
 public:
  struct Entry {
    engine::GameObject* object = nullptr;
    engine::Button* button = nullptr;  // null for a slider
    TouchStrip* slider = nullptr;
    engine::Canvas* canvas = nullptr;
    glm::vec2 canvasCentre{0.0f};
    glm::vec2 screenCentre{0.0f};
    // Canvas-space bounds: min x, min y, max x, max y.
    glm::vec4 bounds{0.0f};
  };
  static std::vector<Entry> OnScreen(bool withSliders = false);
  // The enabled root canvases of the active and the persistent scene, in drawing order.
  static std::vector<engine::Canvas*> RootCanvases();
  // `object` is `ancestor` or lies below it.
  static bool IsWithin(const engine::GameObject* object, const engine::GameObject* ancestor);
};
