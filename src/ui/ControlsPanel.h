#pragma once
#include <array>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "player/InputBindings.h"
#include "ui/UIBase.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

// The controls page, opened from the settings: a row for each action (aim left and right, pause,
// the panels' back and press) showing its key and its controller button. Pressing one of them
// waits for the next key or button, which becomes the action's (Esc cancels); a key another
// action had is swapped, and the line under the rows says which. "Reset" brings the defaults back.
class ControlsPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  void RefreshUI() override;
  void OnHide(bool animation) override;

  enum class Kind { Key, Button };
  struct Capture {
    InputBindings::Action action;
    Kind kind;
    int64_t fromFrame;  // keys are read from the frame after the press that started it
  };

  // Press a row's key or button: the next key (or controller button) down is bound to its action.
  void RebindKey(InputBindings::Action action);
  void RebindButton(InputBindings::Action action);
  void ResetBindings();
  void CloseControls();

  // While waiting for a key, the panel manager gives this panel the frame's keys and reads none
  // itself (the key pressed must not also go back, press or move the focus).
  const std::optional<Capture>& capture() const { return capture_; }
  void ReadCapture();
  // The shown page that waits for a key, if any.
  static ControlsPanel* Capturing();

  const std::string& message() const { return message_; }
  engine::Ref<engine::Text> messageText;
  std::array<engine::Ref<engine::Text>, InputBindings::kActionCount> keyTexts;
  std::array<engine::Ref<engine::Text>, InputBindings::kActionCount> buttonTexts;

 private:
  void ShowBindings();
  void SetMessage(const std::string& text);
  void BuildRow(engine::GameObject* frame, InputBindings::Action action, float y);
  std::optional<Capture> capture_;
  std::string message_;
};
