#pragma once
#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace engine {

// Calls its onClick listeners when clicked while interactable (and while every canvas group above
// it is interactable). The object needs a raycast-target graphic to be hit.
class Button : public Cloneable<Button>, public IPointerClickHandler, public IPointerDownHandler, public IPointerUpHandler {
 public:
  Button() = default;
  // A clone keeps the settings but not the listeners, which usually capture the original's owner.
  Button(const Button& other) : Cloneable<Button>(other), interactable_(other.interactable_) {}

  UIEvent<> onClick;

  bool interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  // Own flag and the canvas groups above.
  bool IsInteractable() const;
  bool pressed() const { return pressed_; }

  void OnPointerClick(PointerEventData& eventData) override;
  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;

 private:
  bool interactable_ = true;
  bool pressed_ = false;
};

}  // namespace engine
