/*
 * Turns injected mouse, touch and key input into handler calls on UI objects. The Inject functions
 * only queue events; OnInput drains the queue in order and updates the polled state on the way. A
 * press is tracked per pointer id from Down to Up: ProcessDown picks the press and drag targets,
 * ProcessMove starts and feeds a drag, and ProcessUp releases, clicks and ends the drag. Raycasts
 * walk the root canvases and sort hits topmost first, and the handler is then sought from the hit
 * object upwards.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasWalker.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {

// Calls `call` on every enabled component of the object implementing handler H; whether any did.
template <class H, class F>
bool Execute(GameObject* object, F&& call) {
  if (!object || !object->activeInHierarchy()) return false;
  bool handled = false;
  // Copy: a handler may add or remove components.
  std::vector<Ref<Component>> components;
  for (const auto& c : object->components()) components.emplace_back(c.get());
  for (auto& ref : components) {
    Component* c = ref.Get();
    // Tested for each component in turn, since an earlier handler may have destroyed or disabled
    // this one.
    if (!c || !c->isActiveAndEnabled()) continue;
    if (H* handler = dynamic_cast<H*>(c)) {
      call(*handler);
      handled = true;
    }
  }
  return handled;
}

template <class H>
GameObject* GetEventHandler(GameObject* object) {
  for (GameObject* o = object; o; o = o->transform().parent() ? o->transform().parent()->gameObject() : nullptr) {
    for (const auto& c : o->components()) {
      if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
    }
  }
  return nullptr;
}

// Returns the object found to handle the event, not the one that was hit, so ProcessDown can keep
// it as the press target.
template <class H, class F>
GameObject* ExecuteHierarchy(GameObject* object, F&& call) {
  GameObject* target = GetEventHandler<H>(object);
  if (target) Execute<H>(target, call);
  return target;
}

}  // namespace

EventSystem& EventSystem::Get() { return Engine::Get().System<EventSystem>(); }

float EventSystem::DragThresholdPixels() const {
  // The canvas's own scale: a landscape screen shows the portrait reference at its height.
  const float scale = std::min(static_cast<float>(Screen::width()) / 720.0f, static_cast<float>(Screen::height()) / 1280.0f);
  // On a 1440 x 1920 screen the scale is min(2, 1.5) = 1.5, so a threshold of 10 would become 15
  // pixels.
  return pixelDragThreshold * scale;
}

void EventSystem::InjectMouseMove(const glm::vec2& screen) {
  queue_.push_back({QueuedEvent::Kind::Move, PointerEventData::kMouseLeft, screen});
}

void EventSystem::InjectMouseButton(int button, bool down, const glm::vec2& screen) {
  // Mouse buttons 0, 1 and 2 become ids -1, -2 and -3, so they cannot collide with touch ids,
  // which are kept at 0 or above. Process() recovers the button with the same formula.
  const int id = -1 - std::clamp(button, 0, 2);
  queue_.push_back({down ? QueuedEvent::Kind::Down : QueuedEvent::Kind::Up, id, screen});
}

void EventSystem::InjectTouch(int fingerId, Touch::Phase phase, const glm::vec2& screen) {
  const int id = std::max(0, fingerId);
  QueuedEvent::Kind kind = QueuedEvent::Kind::Move;
  if (phase == Touch::Phase::Began) kind = QueuedEvent::Kind::Down;
  if (phase == Touch::Phase::Ended || phase == Touch::Phase::Canceled) kind = QueuedEvent::Kind::Up;
  // A resting finger queues nothing, because OnInput already sets live touches to Stationary
  // before it handles events.
  if (phase == Touch::Phase::Stationary) return;
  queue_.push_back({kind, id, screen});
}

void EventSystem::InjectScroll(const glm::vec2& screen, float steps) {
  queue_.push_back({QueuedEvent::Kind::Scroll, PointerEventData::kMouseLeft, screen, steps});
}

void EventSystem::InjectKey(KeyCode key, bool down) {
  // Process() uses the value directly as an index into the key arrays, so the Count sentinel must
  // not be queued.
  if (key == KeyCode::Count) return;
  queue_.push_back({down ? QueuedEvent::Kind::KeyDown : QueuedEvent::Kind::KeyUp, static_cast<int>(key), glm::vec2(0.0f)});
}

bool EventSystem::GetKey(KeyCode key) const {
  const int k = static_cast<int>(key);
  return k >= 0 && k < kKeys && keyHeld_[k];
}

bool EventSystem::GetKeyDown(KeyCode key) const {
  const int k = static_cast<int>(key);
  // Comparing frame numbers makes this true only in the frame that processed the press, with no
  // flag to reset afterwards.
  return k >= 0 && k < kKeys && keyDownFrame_[k] == Time::Get().frameCount();
}

bool EventSystem::GetKeyUp(KeyCode key) const {
  const int k = static_cast<int>(key);
  return k >= 0 && k < kKeys && keyUpFrame_[k] == Time::Get().frameCount();
}

bool EventSystem::GetMouseButton(int button) const { return button >= 0 && button < 3 && mouseHeld_[button]; }

bool EventSystem::GetMouseButtonDown(int button) const {
  return button >= 0 && button < 3 && mouseDownFrame_[button] == Time::Get().frameCount();
}

bool EventSystem::GetMouseButtonUp(int button) const {
  return button >= 0 && button < 3 && mouseUpFrame_[button] == Time::Get().frameCount();
}

std::vector<EventSystem::RaycastResult> EventSystem::RaycastAll(const glm::vec2& screen) const {
  std::vector<RaycastResult> hits;
  if (!Engine::HasInstance()) return hits;
  int drawIndex = 0;
  for (Canvas* canvas : RenderSystem::Get().canvases()) {
    if (!canvas->isRootCanvas()) continue;
    const glm::vec2 point = canvas->ScreenToCanvas(screen);
    const int order = canvas->sortingOrder();
    CanvasWalker::Walk(*canvas, [&](const CanvasWalker::Node& node) {
      // Counted across all canvases, so between equal sorting orders the canvas later in the list
      // ends up on top.
      ++drawIndex;
      if (!node.blocksRaycasts || !node.InsideClip(point)) return;
      for (Graphic* g : node.object->GetComponents<Graphic>()) {
        if (!g->enabled() || !g->raycastTarget()) continue;
        // Taking the point into the node's own space lets rotated and scaled elements be tested
        // against their plain rectangle.
        const glm::vec2 local = glm::vec2(glm::inverse(node.toCanvas) * glm::vec4(point, 0.0f, 1.0f));
        if (node.rect.Contains(local)) {
          hits.push_back({node.object, order, drawIndex});
          break;
        }
      }
    });
  }
  // Descending on both keys puts the topmost hit first, which RaycastTop relies on.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.drawIndex > b.drawIndex;
  });
  return hits;
}

GameObject* EventSystem::RaycastTop(const glm::vec2& screen) const {
  auto hits = RaycastAll(screen);
  return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject() const { return RaycastTop(mousePosition_) != nullptr; }

void EventSystem::OnInput() {
  // Touches that ended last frame are gone; the others stand still unless an event moves them.
  for (auto it = liveTouches_.begin(); it != liveTouches_.end();) {
    if (it->second.phase == Touch::Phase::Ended || it->second.phase == Touch::Phase::Canceled) {
      it = liveTouches_.erase(it);
    } else {
      it->second.phase = Touch::Phase::Stationary;
      ++it;
    }
  }
  while (!queue_.empty()) {
    // Copied and popped before processing, so a handler may inject more input; those events are
    // handled later in this same loop.
    const QueuedEvent e = queue_.front();
    queue_.pop_front();
    Process(e);
  }
  touches_.clear();
  // Touches that ended in this call are still listed here, so readers see the Ended phase once
  // before the next call erases them.
  for (auto& [id, touch] : liveTouches_) touches_.push_back(touch);
}

void EventSystem::Process(const QueuedEvent& e) {
  if (e.kind == QueuedEvent::Kind::KeyDown || e.kind == QueuedEvent::Kind::KeyUp) {
    const int k = e.pointerId;
    const bool down = e.kind == QueuedEvent::Kind::KeyDown;
    // Repeated downs of a held key keep the first press frame, so key repeat does not register as
    // a new press.
    if (down && !keyHeld_[k]) keyDownFrame_[k] = Time::Get().frameCount();
    if (!down) keyUpFrame_[k] = Time::Get().frameCount();
    keyHeld_[k] = down;
    return;
  }
  if (e.kind == QueuedEvent::Kind::Scroll) {
    // A scroll has no press behind it, so it uses a temporary record and leaves pointers_
    // untouched.
    PointerEventData p;
    p.position = e.position;
    p.scrollDelta = glm::vec2(0.0f, e.steps);
    p.pointerEnter = RaycastTop(e.position);
    ExecuteHierarchy<IScrollHandler>(p.pointerEnter.Get(), [&](IScrollHandler& h) { h.OnScroll(p); });
    return;
  }
  const bool mouse = e.pointerId < 0;
  const int64_t frame = Time::Get().frameCount();
  if (mouse) {
    mousePosition_ = e.position;
    const int button = -1 - e.pointerId;
    if (e.kind == QueuedEvent::Kind::Down) {
      mouseHeld_[button] = true;
      mouseDownFrame_[button] = frame;
    } else if (e.kind == QueuedEvent::Kind::Up) {
      mouseHeld_[button] = false;
      mouseUpFrame_[button] = frame;
    }
  } else {
    Touch& t = liveTouches_[e.pointerId];
    t.fingerId = e.pointerId;
    t.position = e.position;
    // A touch that begins and moves before the next OnInput stays Began, so readers of the touch
    // list do not miss its start.
    t.phase = e.kind == QueuedEvent::Kind::Down ? Touch::Phase::Began
              : e.kind == QueuedEvent::Kind::Up ? Touch::Phase::Ended
                                                : (t.phase == Touch::Phase::Began ? Touch::Phase::Began : Touch::Phase::Moved);
  }

  switch (e.kind) {
    case QueuedEvent::Kind::Down: {
      PointerEventData& p = pointers_[e.pointerId];
      p = PointerEventData{};
      p.pointerId = e.pointerId;
      p.position = p.pressPosition = e.position;
      ProcessDown(p);
      break;
    }
    case QueuedEvent::Kind::Move: {
      // A mouse move moves every held mouse button's pointer.
      for (auto& [id, p] : pointers_) {
        if (id == e.pointerId || (mouse && id < 0)) ProcessMove(p, e.position);
      }
      break;
    }
    case QueuedEvent::Kind::KeyDown:
    case QueuedEvent::Kind::KeyUp:
    case QueuedEvent::Kind::Scroll:
      break;
    case QueuedEvent::Kind::Up: {
      auto it = pointers_.find(e.pointerId);
      if (it == pointers_.end()) break;
      // The release position counts as a last move, so it can still start a drag or deliver OnDrag
      // before the pointer goes up.
      ProcessMove(it->second, e.position);
      ProcessUp(it->second);
      pointers_.erase(e.pointerId);
      break;
    }
  }
}

void EventSystem::ProcessDown(PointerEventData& p) {
  GameObject* hit = RaycastTop(p.position);
  p.pointerEnter = hit;
  p.rawPointerPress = hit;
  p.eligibleForClick = true;
  p.delta = glm::vec2(0.0f);
  p.dragging = false;
  GameObject* press = ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
  // With no pointer-down handler up the tree, the nearest click handler becomes the press target,
  // so click-only components still work.
  if (!press) press = GetEventHandler<IPointerClickHandler>(hit);
  p.pointerPress = press;
  p.clickTime = Time::Get().unscaledTime();
  // Looked up separately from the press target, so a press on a button can drag an ancestor that
  // contains it.
  GameObject* drag = GetEventHandler<IDragHandler>(hit);
  p.pointerDrag = drag;
  if (drag) Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p); });
}

void EventSystem::ProcessMove(PointerEventData& p, const glm::vec2& position) {
  p.delta = position - p.position;
  p.position = position;
  if (p.delta == glm::vec2(0.0f) && !p.dragging) return;
  GameObject* drag = p.pointerDrag.Get();
  if (!drag) return;
  // Measured from the press position, so small moves add up: with a threshold of 10, three 4-pixel
  // steps in one direction start the drag on the third.
  if (!p.dragging && glm::length(p.position - p.pressPosition) >= DragThresholdPixels()) {
    Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(p); });
    p.dragging = true;
    // Dragging something else than what was pressed releases the press and cancels the click.
    if (p.pointerPress.Get() != drag) {
      Execute<IPointerUpHandler>(p.pointerPress.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
      p.eligibleForClick = false;
      p.pointerPress = nullptr;
      p.rawPointerPress = nullptr;
    }
  }
  // Not an else: the move that starts a drag also delivers its first OnDrag. The target is read
  // again because OnBeginDrag may have destroyed it.
  if (p.dragging && p.delta != glm::vec2(0.0f)) {
    if (GameObject* target = p.pointerDrag.Get()) Execute<IDragHandler>(target, [&](IDragHandler& h) { h.OnDrag(p); });
  }
}

void EventSystem::ProcessUp(PointerEventData& p) {
  Execute<IPointerUpHandler>(p.pointerPress.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
  GameObject* hit = RaycastTop(p.position);
  GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(hit);
  // The object under the release must resolve to the pressed one, so sliding off a button before
  // letting go gives no click. The null test keeps two missing targets from matching.
  if (p.eligibleForClick && p.pointerPress.Get() && p.pointerPress.Get() == clickHandler) {
    p.clickCount += 1;
    Execute<IPointerClickHandler>(clickHandler, [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
  }
  // Ends the drag after pointer-up and click, so those handlers still see dragging set.
  if (p.dragging) {
    if (GameObject* drag = p.pointerDrag.Get()) Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(p); });
  }
  p.dragging = false;
  p.pointerPress = nullptr;
  p.pointerDrag = nullptr;
}

}  // namespace engine
