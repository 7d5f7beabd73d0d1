#pragma once
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

namespace engine {
class Button;
class CanvasGroup;
class GameObject;
class Image;
class Transform;
}  // namespace engine

// Small builders for the panels' UI trees. Positions and sizes are canvas units of the 720-wide
// portrait canvas, relative to the parent's centre.
class UiFactory {
 public:
  static engine::GameObject* Node(const std::string& name, engine::GameObject* parent, glm::vec2 at, glm::vec2 size);
  // A node covering its parent.
  static engine::GameObject* Stretch(const std::string& name, engine::GameObject* parent);
  static engine::Image* Picture(const std::string& name, engine::GameObject* parent, glm::vec2 at, glm::vec2 size,
                                const std::string& sprite, glm::vec4 colour = glm::vec4(1.0f));
  static engine::Text* Label(const std::string& name, engine::GameObject* parent, glm::vec2 at, glm::vec2 size,
                             const std::string& text, int fontSize, glm::vec4 colour = glm::vec4(1.0f),
                             engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter);
  // Sets a one-line label's text at `baseSize`, stepping the size down (not below `minSize`) until
  // the line fits the label's width, so long texts in fixed rows do not run into their neighbours.
  static void SetFittedText(engine::Text* label, const std::string& text, int baseSize, int minSize = 16);
  // A button whose object is named after the handler it calls, so tests and scripts can press it
  // by that name; `label` (may be empty) is its child "Text".
  static engine::Button* HandlerButton(const std::string& handler, engine::GameObject* parent, glm::vec2 at,
                                       glm::vec2 size, const std::string& sprite, const std::string& label,
                                       int fontSize, std::function<void()> onClick,
                                       glm::vec4 colour = glm::vec4(1.0f));

  // Makes `viewport` a clipped, tinted, scrollable area and gives it a content node hanging from its
  // top, one row of `rowSize` high to start with: the place of a recycled list, whose component
  // goes on the returned content.
  static engine::GameObject* ScrollContent(engine::GameObject* viewport, float tintAlpha, glm::vec2 rowSize);

  // The usual panel: a root stretched over the canvas with a canvas group and a dimmed backdrop
  // that takes the presses meant for what lies below, and a frame (the part that scales) of the
  // given size. dim 0 makes the backdrop clear; a negative dim leaves it out (presses go through).
  struct PanelParts {
    engine::GameObject* root = nullptr;
    engine::GameObject* frame = nullptr;
    engine::CanvasGroup* group = nullptr;
  };
  static PanelParts PanelRoot(const std::string& name, engine::Transform* parent, glm::vec2 frameSize,
                              float dim = 0.6f, const std::string& frameSprite = "ui_panel");

  // The usual panel with its component added to the root, holding the group it fades and the frame
  // it scales: the start of every panel's Build.
  template <class Panel>
  struct PanelOf : PanelParts {
    Panel* panel = nullptr;
  };
  template <class Panel>
  static PanelOf<Panel> NewPanel(const std::string& name, engine::Transform* parent, glm::vec2 frameSize,
                                 float dim = 0.6f, const std::string& frameSprite = "ui_panel") {
    PanelOf<Panel> parts{PanelRoot(name, parent, frameSize, dim, frameSprite)};
    parts.panel = parts.root->template AddComponent<Panel>();
    parts.panel->canvasGroup = parts.group;
    parts.panel->bgform = parts.frame;
    return parts;
  }
};
