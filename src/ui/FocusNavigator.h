#pragma once
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class TouchStrip;

namespace engine {
class Button;
class GameObject;
class ScrollRect;
}  // namespace engine

// Keyboard and controller use of the menus: a focus that the arrow keys, the D-pad or the stick
// move among the buttons of the panel on top (to the nearest one in that direction, wrapping
// round at the far side), drawn as a ring around the focused button. The ring shows only once a
// key or the pad was used and goes away at the next pointer press, so mouse and touch play as
// before. A list that can scroll is scrolled to bring its next entry under the focus.
class FocusNavigator : public engine::Component {
 public:
  enum class Direction { Up, Down, Left, Right };
  // A button's place in canvas units (y up).
  struct Box {
    glm::vec2 center{0.0f};
    glm::vec2 size{0.0f};
  };
  // Where a step from `current` in `direction` lands: the nearest box ahead, favouring boxes in
  // line with the current one; with none ahead, the farthest one behind in line (a wrap).
  // `current` itself when it is alone; -1 when there are no boxes.
  static int Step(const std::vector<Box>& boxes, int current, Direction direction);

  void Awake() override;
  void OnDestroy() override;
  void LateUpdate() override;

  // Reads this frame's direction keys, D-pad and stick flicks (UIManager calls it).
  void ReadInput();
  // The first step shows the ring on the panel's default button; later ones move it.
  void Move(Direction direction);
  // Left and right on a focused slider step its value instead of moving the focus; false when
  // the focus is not on a slider.
  bool StepSlider(int direction);
  // Presses the focused button if the ring shows; false when there is nothing to press.
  bool PressFocused();

  bool ringShown() const;
  engine::GameObject* focused() const { return focused_.Get(); }
  // Canvas units between a button's edge and the ring's middle line, and the ring's thickness.
  static constexpr float kRingMargin = 6.0f;
  static constexpr float kRingThickness = 5.0f;
  // A direction held on repeats its step after kRepeatDelay seconds, then every kRepeatInterval.
  static constexpr float kRepeatDelay = 0.4f;
  static constexpr float kRepeatInterval = 0.1f;

 private:
  struct Target {
    engine::GameObject* object = nullptr;
    engine::Button* button = nullptr;
    TouchStrip* slider = nullptr;
    Box box;
  };
  std::vector<Target> Targets() const;
  int IndexOf(const std::vector<Target>& targets, const engine::GameObject* object) const;
  int InitialTarget(const std::vector<Target>& targets) const;
  bool StillFocusable(engine::GameObject* object) const;
  std::optional<Box> BoxOf(engine::GameObject* object) const;
  void Reveal(engine::GameObject* object);
  // A step through a scrolling list, carried on over the frames the list needs to scroll.
  bool LandInList(const Box& from, const std::vector<Target>& targets);
  bool ScrollOn();
  void ContinueScroll(const std::vector<Target>& targets);
  void BuildRing();
  void PlaceRing(const Box& box);
  void HideRing();

  engine::Ref<engine::GameObject> focused_;
  engine::Ref<engine::GameObject> ring_;
  bool keyboardMode_ = false;
  int searchWait_ = 0;
  std::optional<Direction> repeat_;
  float repeatIn_ = 0.0f;
  // A step waiting for a list to scroll its next entry into view: where the entry it started
  // from shows now, how far to scroll per frame, and frames it may still wait.
  struct Pending {
    Direction direction;
    Box anchor;
    engine::Ref<engine::ScrollRect> scroll;
    float step = 0.0f;
    int frames = 0;
  };
  std::optional<Pending> pending_;
};
