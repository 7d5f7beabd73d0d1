#pragma once
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"

// A horizontal area that reports a press (the first touch) and each drag step to its owner, with
// the pointer's event data; the owner turns positions into values.
class TouchStrip : public engine::Component, public engine::IPointerDownHandler, public engine::IDragHandler {
 public:
  using Handler = std::function<void(engine::PointerEventData&)>;

  Handler onBegin;
  Handler onDrag;
  // Keys and the controller: one step of the value to the left (-1) or the right (1). Strips
  // without it take no keyboard focus.
  std::function<void(int direction)> onStep;

  void OnPointerDown(engine::PointerEventData& eventData) override {
    if (onBegin) onBegin(eventData);
  }
  void OnDrag(engine::PointerEventData& eventData) override {
    if (onDrag) onDrag(eventData);
  }
};
