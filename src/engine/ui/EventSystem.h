#pragma once
#include <array>
#include <deque>
#include <map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app/EngineSystem.h"
#include "engine/core/GameObject.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

class Graphic;

// Keys the game reads. `Back` is the device's back key: Escape and the mouse's back button
// arrive as it too.
// The first keys are the ones the game has always read; the rest (letters, digits, modifiers and
// a few signs) are there to be bound to the player's controls.
enum class KeyCode {
  Back, Escape, Return, Space, Left, Right, Up, Down, A, D, W, S, P,
  B, C, E, F, G, H, I, J, K, L, M, N, O, Q, R, T, U, V, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Tab, LeftShift, RightShift, LeftCtrl, RightCtrl, Comma, Period, Slash, Semicolon,
  Count
};

// A raw touch as the game can poll it (first touch began this frame, and so on).
struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended, Canceled };
  int fingerId = 0;
  glm::vec2 position{0.0f};
  Phase phase = Phase::Began;
};

// Turns injected mouse and touch input into pointer events on the UI: down and up on the topmost
// element under the pointer, click when it is released over the element it pressed, and
// begin-drag / drag / end-drag once it moves past the drag threshold. Input is queued by the window
// (or a test) and delivered at the input step of the next frame.
class EventSystem : public EngineSystem {
 public:
  static EventSystem& Get();

  // Mouse: button 0 is the left button (pointer id -1).
  void InjectMouseMove(const glm::vec2& screen);
  void InjectMouseButton(int button, bool down, const glm::vec2& screen);
  void InjectTouch(int fingerId, Touch::Phase phase, const glm::vec2& screen);
  // Mouse wheel steps at a screen point (positive y: away from the user).
  void InjectScroll(const glm::vec2& screen, float steps);

  // Keys, delivered at the next input step like pointer events.
  void InjectKey(KeyCode key, bool down);
  bool GetKey(KeyCode key) const;
  bool GetKeyDown(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;

  // Shorthands for the left mouse button.
  void PointerDown(const glm::vec2& screen) { InjectMouseButton(0, true, screen); }
  void PointerMove(const glm::vec2& screen) { InjectMouseMove(screen); }
  void PointerUp(const glm::vec2& screen) { InjectMouseButton(0, false, screen); }

  // How far a pointer must move from its press before a drag begins, in pixels of the 720 x 1280
  // reference; scaled as the canvas is, so a drag feels the same on every size and shape.
  float pixelDragThreshold = 10.0f;
  float DragThresholdPixels() const;

  struct RaycastResult {
    GameObject* gameObject = nullptr;
    int sortingOrder = 0;
    int drawIndex = 0;
  };
  // Every raycast target under the point, topmost first.
  std::vector<RaycastResult> RaycastAll(const glm::vec2& screen) const;
  GameObject* RaycastTop(const glm::vec2& screen) const;
  bool IsPointerOverGameObject() const;

  // Polled state for this frame.
  glm::vec2 mousePosition() const { return mousePosition_; }
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  const std::vector<Touch>& touches() const { return touches_; }

  void OnInput() override;

 private:
  struct QueuedEvent {
    enum class Kind { Down, Move, Up, KeyDown, KeyUp, Scroll } kind;
    int pointerId;
    glm::vec2 position;
    float steps = 0.0f;
  };
  void Process(const QueuedEvent& e);
  void ProcessDown(PointerEventData& p);
  void ProcessMove(PointerEventData& p, const glm::vec2& position);
  void ProcessUp(PointerEventData& p);

  std::deque<QueuedEvent> queue_;
  std::map<int, PointerEventData> pointers_;
  glm::vec2 mousePosition_{0.0f};
  bool mouseHeld_[3] = {false, false, false};
  int64_t mouseDownFrame_[3] = {-1, -1, -1};
  int64_t mouseUpFrame_[3] = {-1, -1, -1};
  std::vector<Touch> touches_;
  static constexpr int kKeys = static_cast<int>(KeyCode::Count);
  bool keyHeld_[kKeys] = {};
  // Frames of each key's last press and release; -1 before the first.
  std::array<int64_t, kKeys> keyDownFrame_ = NeverPressed();
  std::array<int64_t, kKeys> keyUpFrame_ = NeverPressed();
  static std::array<int64_t, kKeys> NeverPressed() {
    std::array<int64_t, kKeys> frames{};
    frames.fill(-1);
    return frames;
  }
  std::map<int, Touch> liveTouches_;
};

}  // namespace engine
