/*
 * Keeps OnEnable and OnDisable in matching pairs when a component's own flag flips on a live,
 * active object.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"

namespace engine {

Transform* Component::transform() const { return gameObject_ ? &gameObject_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
  return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is already stored, so a later activation in GameObject::ApplyActiveState still picks
  // it up.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || destroying_) return;
  if (enabled && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

}  // namespace engine
