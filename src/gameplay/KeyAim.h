#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}

// Aiming without a pointer: the aim keys (the arrow keys or A/D unless rebound, InputBindings),
// the aim buttons (the D-pad), or a game controller's left stick
// move a virtual finger on the input area through the same steps as a real one. A push while the
// run waits begins a drag (which starts or resumes the run as a finger's drag does), holding moves
// the finger at a steady speed that the sensitivity setting amplifies, letting go ends the drag.
class KeyAim : public engine::Component {
 public:
  void Update() override;

  // How hard the player pushes now, from -1 (left) to 1 (right); keys and D-pad count as full.
  static float ReadPush();

  // Canvas units per second of the virtual finger at full push: at sensitivity 0 the sight
  // crosses its 580-unit range in about half a second.
  static constexpr float kFingerSpeed = 1000.0f;

 private:
  void Release();
  // The start prompt names the player's input (InputBindings::StartPrompt) while it shows.
  void ShowStartPrompt();
  static constexpr int kPromptSize = 40;
  static constexpr int kPromptMinSize = 24;
  engine::Ref<engine::Text> startText_;

  bool dragging_ = false;
};
