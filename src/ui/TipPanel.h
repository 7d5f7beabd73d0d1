#pragma once
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Text;
}

// A short-lived message bubble. A tip shown while another is visible replaces its text and
// restarts its time.
class TipPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  engine::Ref<engine::Text> tipText;
  float textSizeMinWidth = 200.0f;
  float textSizeMaxWidth = 500.0f;
  float timeHide = 1.5f;
  bool isHide = false;

  void RefreshUI() override;
  void Update() override;
  void SetText(const std::string& text, float seconds);
  // Sizes the text and the frame to the message: narrow messages keep the template's size, wider
  // ones grow the frame, and past the maximum width the text wraps.
  void SetTextSize(engine::Text* text, const std::string& message);
  void Hide();

 private:
  // The sizes of the layout, where each message starts from.
  glm::vec2 templateTextSize_{0.0f};
  glm::vec2 templateFrameSize_{0.0f};
};
