/*
 * Gates clicks and the pressed state on the button's own flag and on the canvas groups found
 * walking up from it.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {

bool Button::IsInteractable() const {
  if (!interactable_) return false;
  for (const Transform* t = transform(); t; t = t->parent()) {
    if (CanvasGroup* group = t->gameObject()->GetComponent<CanvasGroup>()) {
      if (!group->interactable()) return false;
      // The group's own flag is tested before this break, so a group that ignores its parents can
      // still block the button.
      if (group->ignoreParentGroups()) break;
    }
  }
  return true;
}

void Button::OnPointerClick(PointerEventData&) {
  if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerDown(PointerEventData&) { pressed_ = IsInteractable(); }
void Button::OnPointerUp(PointerEventData&) { pressed_ = false; }

}  // namespace engine
