#pragma once
#include "engine/core/Component.h"

namespace engine {

// Alpha and input settings for a whole UI subtree: alphas of nested groups multiply; a group that
// does not block raycasts lets pointer events through its graphics; a non-interactable group
// disables its buttons.
class CanvasGroup : public Cloneable<CanvasGroup> {
 public:
  float alpha() const { return alpha_; }
  void SetAlpha(float a);
  bool interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  bool blocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool on) { blocksRaycasts_ = on; }
  bool ignoreParentGroups() const { return ignoreParentGroups_; }
  void SetIgnoreParentGroups(bool on) { ignoreParentGroups_ = on; }

 private:
  float alpha_ = 1.0f;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
  bool ignoreParentGroups_ = false;
};

}  // namespace engine
