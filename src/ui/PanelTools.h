#pragma once
#include <string>

#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

// The small steps every panel takes, each written once. Each does nothing when its target (the
// audio manager, the object) is gone, as a panel's parts may be while a scene unloads.
class PanelTools {
 public:
  static void PlaySound(const char* name);
  // The sound of a pressed button.
  static void PlayTap();
  static void SetText(const engine::Ref<engine::Text>& text, const std::string& value);
  static void SetShown(engine::GameObject* object, bool shown);
  static void SetShown(const engine::Ref<engine::GameObject>& object, bool shown);
  // Shows or hides the text's own object.
  static void SetShown(const engine::Ref<engine::Text>& text, bool shown);
};
