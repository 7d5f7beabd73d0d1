#include "ui/FocusNavigator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/LayerMask.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Gamepad.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/ScrollRect.h"
#include "gameplay/GameManager.h"
#include "ui/PressableButtons.h"
#include "ui/TouchStrip.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"

namespace {
// Above the panels, so the ring is never hidden by the panel it marks.
constexpr int kRingSortingOrder = UIManager::kSortingOrder + 10;
constexpr glm::vec4 kRingColour(1.0f, 0.86f, 0.25f, 1.0f);
// Frames a step may wait for a list to bring a new entry into view before it gives up.
constexpr int kPendingFrames = 40;
// Frames between looks for something to focus while nothing can be (a loading screen).
constexpr int kSearchInterval = 10;
// Boxes closer than this along the direction count as level with the current one.
constexpr float kLevel = 1.0f;

glm::vec2 Axis(FocusNavigator::Direction d) {
  switch (d) {
    case FocusNavigator::Direction::Up: return {0.0f, 1.0f};
    case FocusNavigator::Direction::Down: return {0.0f, -1.0f};
    case FocusNavigator::Direction::Left: return {-1.0f, 0.0f};
    case FocusNavigator::Direction::Right: return {1.0f, 0.0f};
  }
  return {0.0f, 0.0f};
}

engine::ScrollRect* ScrollOf(engine::GameObject* object) {
  for (engine::Transform* t = object ? object->transform().parent() : nullptr; t; t = t->parent()) {
    if (auto* scroll = t->gameObject()->GetComponent<engine::ScrollRect>()) return scroll;
  }
  return nullptr;
}

// What Enter would press first: the same preference as the manager's default button.
constexpr const char* kPreferred[] = {"AcceptTouch", "Redownload",       "GamePlayNext", "GameAgain",
                                      "PlayGameBtnClick", "StartBtnClick", "NoNowClick", "CloseClick"};
}  // namespace

int FocusNavigator::Step(const std::vector<Box>& boxes, int current, Direction direction) {
  if (boxes.empty()) return -1;
  if (current < 0 || current >= static_cast<int>(boxes.size())) return 0;
  const glm::vec2 along = Axis(direction);
  const glm::vec2 across(along.y, -along.x);
  const Box& from = boxes[static_cast<size_t>(current)];
  const float fromHalf = std::fabs(glm::dot(from.size, glm::abs(across))) * 0.5f;
  int ahead = -1, behind = -1;
  float aheadScore = std::numeric_limits<float>::max(), behindScore = std::numeric_limits<float>::max();
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (static_cast<int>(i) == current) continue;
    const glm::vec2 delta = boxes[i].center - from.center;
    const float distance = glm::dot(delta, along);
    const float offset = std::fabs(glm::dot(delta, across));
    const float half = std::fabs(glm::dot(boxes[i].size, glm::abs(across))) * 0.5f;
    // Boxes that overlap the current one across the direction are in line with it.
    const float gap = std::max(0.0f, offset - fromHalf - half);
    if (distance > kLevel) {
      const float score = distance + 2.0f * gap + 0.1f * offset;
      if (score < aheadScore) aheadScore = score, ahead = static_cast<int>(i);
    } else {
      // Wrapping round: the farthest behind, in line first.
      const float score = distance + 2.0f * gap + 0.1f * offset;
      if (score < behindScore) behindScore = score, behind = static_cast<int>(i);
    }
  }
  if (ahead >= 0) return ahead;
  return behind >= 0 ? behind : current;
}

void FocusNavigator::Awake() { BuildRing(); }

void FocusNavigator::OnDestroy() {
  if (engine::GameObject* ring = ring_.Get()) engine::Destroy(ring);
}

void FocusNavigator::BuildRing() {
  // A root canvas of its own: the manager's panels keep their sibling order untouched.
  engine::GameObject* ring = engine::GameObject::Create("FocusRing");
  ring->SetLayer(engine::LayerMask::kUI);
  ring->AddComponent<engine::RectTransform>();
  ring->AddComponent<engine::Canvas>()->SetSortingOrder(kRingSortingOrder);
  engine::DontDestroyOnLoad(ring);
  engine::GameObject* frame = engine::GameObject::Create("Frame", &ring->transform());
  frame->SetLayer(engine::LayerMask::kUI);
  frame->AddComponent<engine::RectTransform>();
  for (const char* side : {"Top", "Bottom", "Left", "Right"}) {
    engine::GameObject* bar = engine::GameObject::Create(side, &frame->transform());
    bar->SetLayer(engine::LayerMask::kUI);
    bar->AddComponent<engine::RectTransform>();
    bar->AddComponent<engine::Image>("white", kRingColour)->SetRaycastTarget(false);
  }
  frame->SetActive(false);
  ring_ = ring;
}

bool FocusNavigator::ringShown() const {
  engine::GameObject* ring = ring_.Get();
  if (!ring || ring->transform().children().empty()) return false;
  return ring->transform().children().front()->gameObject()->activeSelf();
}

void FocusNavigator::HideRing() {
  engine::GameObject* ring = ring_.Get();
  if (ring && !ring->transform().children().empty()) ring->transform().children().front()->gameObject()->SetActive(false);
}

void FocusNavigator::PlaceRing(const Box& box) {
  engine::GameObject* ring = ring_.Get();
  if (!ring || ring->transform().children().empty()) return;
  engine::GameObject* frame = ring->transform().children().front()->gameObject();
  frame->SetActive(true);
  engine::RectTransform::Of(frame)->SetAnchoredPosition(box.center);
  const glm::vec2 half = box.size * 0.5f + glm::vec2(kRingMargin);
  const glm::vec2 places[4] = {{0.0f, half.y}, {0.0f, -half.y}, {-half.x, 0.0f}, {half.x, 0.0f}};
  const glm::vec2 sizes[4] = {{2.0f * half.x + kRingThickness, kRingThickness},
                              {2.0f * half.x + kRingThickness, kRingThickness},
                              {kRingThickness, 2.0f * half.y + kRingThickness},
                              {kRingThickness, 2.0f * half.y + kRingThickness}};
  size_t i = 0;
  for (engine::Transform* bar : frame->transform().children()) {
    if (i >= 4) break;
    auto* rect = engine::RectTransform::Of(bar->gameObject());
    rect->SetSizeDelta(sizes[i]);
    rect->SetAnchoredPosition(places[i]);
    ++i;
  }
}

std::vector<FocusNavigator::Target> FocusNavigator::Targets() const {
  std::vector<Target> found;
  engine::GameObject* ring = ring_.Get();
  auto* ringCanvas = ring ? ring->GetComponent<engine::Canvas>() : nullptr;
  if (!ringCanvas) return found;
  UIBase* top = UIManager::HasInstance() ? UIManager::Instance()->TopPanel() : nullptr;
  // With no panel over a run, the arrows aim the sight.
  if (!top && GameManager::Instance() && GameManager::Instance()->IsRunActive()) return found;
  for (const PressableButtons::Entry& e : PressableButtons::OnScreen(true)) {
    if (top && !PressableButtons::IsWithin(e.object, top->gameObject())) continue;
    // Into the ring's canvas, through the screen: the button's canvas may be scaled otherwise.
    const glm::vec2 a = ringCanvas->ScreenToCanvas(e.canvas->CanvasToScreen({e.bounds.x, e.bounds.y}));
    const glm::vec2 b = ringCanvas->ScreenToCanvas(e.canvas->CanvasToScreen({e.bounds.z, e.bounds.w}));
    found.push_back({e.object, e.button, e.slider, Box{(a + b) * 0.5f, glm::abs(b - a)}});
  }
  return found;
}

int FocusNavigator::IndexOf(const std::vector<Target>& targets, const engine::GameObject* object) const {
  for (size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].object == object) return static_cast<int>(i);
  }
  return -1;
}

int FocusNavigator::InitialTarget(const std::vector<Target>& targets) const {
  if (targets.empty()) return -1;
  for (const char* name : kPreferred) {
    for (size_t i = 0; i < targets.size(); ++i) {
      if (targets[i].object->name() == name) return static_cast<int>(i);
    }
  }
  // Otherwise the first in reading order: top row first, then leftmost.
  size_t best = 0;
  for (size_t i = 1; i < targets.size(); ++i) {
    const Box& a = targets[i].box;
    const Box& b = targets[best].box;
    if (a.center.y > b.center.y + kLevel || (std::fabs(a.center.y - b.center.y) <= kLevel && a.center.x < b.center.x)) best = i;
  }
  return static_cast<int>(best);
}

bool FocusNavigator::LandInList(const Box& from, const std::vector<Target>& targets) {
  engine::ScrollRect* scroll = pending_->scroll.Get();
  std::vector<Box> boxes;
  std::vector<size_t> index;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (ScrollOf(targets[i].object) != scroll) continue;
    boxes.push_back(targets[i].box);
    index.push_back(i);
  }
  boxes.push_back(from);
  const int current = static_cast<int>(boxes.size()) - 1;
  const int next = Step(boxes, current, pending_->direction);
  if (next < 0 || next == current) return false;
  const float distance = glm::dot(boxes[static_cast<size_t>(next)].center - from.center, Axis(pending_->direction));
  if (distance <= kLevel) return false;
  const Target& target = targets[index[static_cast<size_t>(next)]];
  focused_ = target.object;
  PlaceRing(target.box);
  pending_.reset();
  return true;
}

bool FocusNavigator::ScrollOn() {
  engine::ScrollRect* scroll = pending_->scroll.Get();
  if (!scroll || pending_->frames-- <= 0) return false;
  const float offset = scroll->scrollOffset();
  const bool down = pending_->direction == Direction::Down;
  const float room = down ? scroll->maxScrollOffset() - offset : offset;
  const float move = std::min(pending_->step, room);
  if (move <= 0.0f) return false;
  scroll->StopMovement();
  scroll->SetScrollOffset(offset + (down ? move : -move));
  // Where the entry that had the focus now shows: a list that reuses its rows may have moved the
  // row objects round, but what is drawn moved by exactly this much.
  pending_->anchor.center.y += down ? move : -move;
  return true;
}

void FocusNavigator::ContinueScroll(const std::vector<Target>& targets) {
  if (LandInList(pending_->anchor, targets)) return;
  if (ScrollOn()) return;
  // The list ends: the focus goes on from where its entry shows, out of the list if anything lies
  // that way.
  const Direction direction = pending_->direction;
  const Box from = pending_->anchor;
  pending_.reset();
  std::vector<Box> boxes;
  for (const Target& t : targets) boxes.push_back(t.box);
  boxes.push_back(from);
  const int current = static_cast<int>(boxes.size()) - 1;
  const int next = Step(boxes, current, direction);
  if (next < 0 || next == current) return;
  focused_ = targets[static_cast<size_t>(next)].object;
  PlaceRing(targets[static_cast<size_t>(next)].box);
}

void FocusNavigator::Reveal(engine::GameObject* object) {
  engine::ScrollRect* scroll = ScrollOf(object);
  engine::RectTransform* view = scroll ? scroll->viewport.Get() : nullptr;
  engine::RectTransform* rect = engine::RectTransform::Of(object);
  if (!view || !rect || scroll->dragging()) return;
  // Corners: bottom left, top left, top right, bottom right, in the list's canvas space.
  glm::vec2 v[4], b[4];
  view->GetCanvasCorners(v);
  rect->GetCanvasCorners(b);
  if (b[0].y < v[0].y) {
    scroll->SetScrollOffset(scroll->scrollOffset() + (v[0].y - b[0].y));
  } else if (b[1].y > v[1].y) {
    scroll->SetScrollOffset(scroll->scrollOffset() - (b[1].y - v[1].y));
  }
}

void FocusNavigator::Move(Direction direction) {
  const std::vector<Target> targets = Targets();
  if (targets.empty()) return;
  if (pending_) {
    // Pressed again while the list scrolls: the same way keeps scrolling, another way starts over.
    if (pending_->direction == direction) {
      pending_->frames = kPendingFrames;
      return;
    }
    pending_.reset();
  }
  const int current = IndexOf(targets, focused_.Get());
  if (!keyboardMode_ || current < 0) {
    keyboardMode_ = true;
    const int first = InitialTarget(targets);
    focused_ = targets[static_cast<size_t>(first)].object;
    PlaceRing(targets[static_cast<size_t>(first)].box);
    return;
  }
  const Target& from = targets[static_cast<size_t>(current)];
  engine::ScrollRect* scroll = ScrollOf(from.object);
  if (scroll && (direction == Direction::Up || direction == Direction::Down)) {
    // Through a list: to its next entry in view, else scroll until one shows (or the list ends).
    // Half an entry per frame, so none is skipped.
    pending_ = Pending{direction, from.box, engine::Ref<engine::ScrollRect>(scroll),
                       std::max(8.0f, from.box.size.y * 0.5f), kPendingFrames};
    if (!LandInList(from.box, targets)) {
      PlaceRing(from.box);
      if (!ScrollOn()) ContinueScroll(targets);
    }
    return;
  }
  pending_.reset();
  std::vector<Box> boxes;
  for (const Target& t : targets) boxes.push_back(t.box);
  const int next = Step(boxes, current, direction);
  focused_ = targets[static_cast<size_t>(next)].object;
  PlaceRing(targets[static_cast<size_t>(next)].box);
}

bool FocusNavigator::PressFocused() {
  if (!keyboardMode_) return false;
  const std::vector<Target> targets = Targets();
  const int current = IndexOf(targets, focused_.Get());
  if (current < 0) return false;
  const Target& target = targets[static_cast<size_t>(current)];
  // Enter on a slider does nothing (rather than pressing the panel's default button).
  if (target.button) target.button->onClick.Invoke();
  return true;
}

bool FocusNavigator::StepSlider(int direction) {
  if (!keyboardMode_ || !ringShown()) return false;
  const std::vector<Target> targets = Targets();
  const int current = IndexOf(targets, focused_.Get());
  if (current < 0 || !targets[static_cast<size_t>(current)].slider) return false;
  targets[static_cast<size_t>(current)].slider->onStep(direction);
  return true;
}

void FocusNavigator::ReadInput() {
  using engine::GamepadButton;
  using engine::Input;
  using engine::KeyCode;
  const engine::Gamepad& pad = engine::Gamepad::Get();
  struct Way {
    Direction direction;
    KeyCode key, alt;
    GamepadButton dpad, stick;
  };
  const Way ways[] = {{Direction::Up, KeyCode::Up, KeyCode::W, GamepadButton::DPadUp, GamepadButton::StickUp},
                      {Direction::Down, KeyCode::Down, KeyCode::S, GamepadButton::DPadDown, GamepadButton::StickDown},
                      {Direction::Left, KeyCode::Left, KeyCode::A, GamepadButton::DPadLeft, GamepadButton::StickLeft},
                      {Direction::Right, KeyCode::Right, KeyCode::D, GamepadButton::DPadRight, GamepadButton::StickRight}};
  const auto act = [this](Direction d) {
    const bool sideways = d == Direction::Left || d == Direction::Right;
    if (!sideways || !StepSlider(d == Direction::Left ? -1 : 1)) Move(d);
  };
  const float dt = static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  bool repeatHeld = false;
  for (const Way& w : ways) {
    if (Input::GetKeyDown(w.key) || Input::GetKeyDown(w.alt) || pad.GetButtonDown(w.dpad) || pad.GetButtonDown(w.stick)) {
      act(w.direction);
      repeat_ = w.direction;
      repeatIn_ = kRepeatDelay;
      repeatHeld = true;
      continue;
    }
    const bool held = Input::GetKey(w.key) || Input::GetKey(w.alt) || pad.GetButton(w.dpad) || pad.GetButton(w.stick);
    if (!held || repeat_ != w.direction) continue;
    // Held on: the step repeats, as a key held in a text field does.
    repeatHeld = true;
    repeatIn_ -= dt;
    if (repeatIn_ <= 0.0f) {
      act(w.direction);
      repeatIn_ += kRepeatInterval;
    }
  }
  if (!repeatHeld) repeat_.reset();
}

void FocusNavigator::LateUpdate() {
  // A pointer press hands the menus back to the mouse or the finger.
  if (engine::Input::GetMouseButtonDown(0) || engine::Input::touchCount() > 0) {
    keyboardMode_ = false;
    pending_.reset();
  }
  if (!keyboardMode_) {
    HideRing();
    return;
  }
  if (pending_) {
    ContinueScroll(Targets());
    return;
  }
  // Every frame only the focused button is looked at: finding all that can be pressed walks every
  // canvas once per button, which is for key presses and for a focus that went.
  engine::GameObject* focused = focused_.Get();
  if (!focused || !StillFocusable(focused)) {
    focused_ = nullptr;
    if (searchWait_-- > 0) {
      HideRing();
      return;
    }
    // The focused button went (its panel closed, another opened): start again on the new one.
    const std::vector<Target> targets = Targets();
    const int first = InitialTarget(targets);
    if (first < 0) {
      searchWait_ = kSearchInterval;
      HideRing();
      return;
    }
    focused = targets[static_cast<size_t>(first)].object;
    focused_ = focused;
  }
  // A row half under the list's edge comes wholly into view.
  Reveal(focused);
  if (const std::optional<Box> box = BoxOf(focused)) {
    PlaceRing(*box);
  } else {
    HideRing();
  }
}

bool FocusNavigator::StillFocusable(engine::GameObject* object) const {
  if (!object->activeInHierarchy()) return false;
  if (auto* button = object->GetComponent<engine::Button>(); button && (!button->enabled() || !button->IsInteractable())) {
    return false;
  }
  UIBase* top = UIManager::HasInstance() ? UIManager::Instance()->TopPanel() : nullptr;
  if (top) return PressableButtons::IsWithin(object, top->gameObject());
  // A panel closed over a run: the arrows aim again.
  return !(GameManager::Instance() && GameManager::Instance()->IsRunActive());
}

std::optional<FocusNavigator::Box> FocusNavigator::BoxOf(engine::GameObject* object) const {
  engine::GameObject* ring = ring_.Get();
  auto* ringCanvas = ring ? ring->GetComponent<engine::Canvas>() : nullptr;
  engine::RectTransform* rect = engine::RectTransform::Of(object);
  engine::Canvas* canvas = rect ? engine::RectTransformUtility::RootCanvasOf(object->transform()) : nullptr;
  if (!ringCanvas || !canvas) return std::nullopt;
  glm::vec2 corners[4];
  rect->GetCanvasCorners(corners);
  glm::vec2 lo(corners[0]), hi(corners[0]);
  for (const glm::vec2& c : corners) lo = glm::min(lo, c), hi = glm::max(hi, c);
  const glm::vec2 a = ringCanvas->ScreenToCanvas(canvas->CanvasToScreen(lo));
  const glm::vec2 b = ringCanvas->ScreenToCanvas(canvas->CanvasToScreen(hi));
  return Box{(a + b) * 0.5f, glm::abs(b - a)};
}
