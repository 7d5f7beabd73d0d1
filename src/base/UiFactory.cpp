/*
 * Builds UI objects in layers: Node makes a sized and placed rectangle, Picture and Label add an
 * image or text to it, and HandlerButton builds on Picture. Stretch covers the parent instead of
 * taking a size. PanelRoot puts these together into a root, an optional backdrop and a frame. The
 * builders return what they made, so the caller can go on adjusting it.
 */
#include "base/UiFactory.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "base/UiTextures.h"

engine::GameObject* UiFactory::Node(const std::string& name, engine::GameObject* parent, glm::vec2 at, glm::vec2 size) {
  engine::GameObject* o = engine::GameObject::Create(name, parent ? &parent->transform() : nullptr);
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta(size);
  rect->SetAnchoredPosition(at);
  return o;
}

engine::GameObject* UiFactory::Stretch(const std::string& name, engine::GameObject* parent) {
  engine::GameObject* o = engine::GameObject::Create(name, parent ? &parent->transform() : nullptr);
  o->AddComponent<engine::RectTransform>()->StretchToParent();
  return o;
}

engine::Image* UiFactory::Picture(const std::string& name, engine::GameObject* parent, glm::vec2 at, glm::vec2 size,
                                  const std::string& sprite, glm::vec4 colour) {
  engine::GameObject* o = Node(name, parent, at, size);
  auto* image = o->AddComponent<engine::Image>(sprite, colour);
  // Sliced drawing keeps the rounded corners of a small texture unstretched at larger sizes;
  // UiTextures decides by name.
  if (UiTextures::IsSliced(sprite)) image->SetType(engine::Image::Type::Sliced);
  return image;
}

engine::Text* UiFactory::Label(const std::string& name, engine::GameObject* parent, glm::vec2 at, glm::vec2 size,
                               const std::string& text, int fontSize, glm::vec4 colour, engine::TextAnchor anchor) {
  engine::GameObject* o = Node(name, parent, at, size);
  auto* label = o->AddComponent<engine::Text>(text, fontSize, colour);
  label->SetAlignment(anchor);
  return label;
}

void UiFactory::SetFittedText(engine::Text* label, const std::string& text, int baseSize, int minSize) {
  if (!label) return;
  label->SetText(text);
  // Starts again from the full size, since an earlier, longer text may have left the label
  // smaller.
  label->SetFontSize(baseSize);
  const auto* rect = engine::RectTransform::Of(label->gameObject());
  if (!rect) return;
  const float width = rect->sizeDelta().x;
  // The width is measured again after each step. From 20 with a minimum of 16 it tries 19, 18, 17
  // and 16 at most; a text still too wide at 16 stays so.
  for (int size = baseSize; size > minSize && label->preferredWidth() > width; --size) label->SetFontSize(size - 1);
}

engine::GameObject* UiFactory::ScrollContent(engine::GameObject* viewport, float tintAlpha, glm::vec2 rowSize) {
  viewport->AddComponent<engine::Image>("white", glm::vec4(0.02f, 0.03f, 0.1f, tintAlpha));
  viewport->AddComponent<engine::RectMask2D>();
  auto* scroll = viewport->AddComponent<engine::ScrollRect>();
  engine::GameObject* content = engine::GameObject::Create("Content", &viewport->transform());
  auto* contentRect = content->AddComponent<engine::RectTransform>();
  // Anchor and pivot both sit at the top centre, so content that grows taller extends downwards
  // and its top edge stays put.
  contentRect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
  contentRect->SetPivot({0.5f, 1.0f});
  contentRect->SetSizeDelta(rowSize);
  contentRect->SetAnchoredPosition({0.0f, 0.0f});
  // The scroll rect gets both the part that moves and the window it moves in.
  scroll->content = contentRect;
  scroll->viewport = engine::RectTransform::Of(viewport);
  return content;
}

engine::Button* UiFactory::HandlerButton(const std::string& handler, engine::GameObject* parent, glm::vec2 at,
                                         glm::vec2 size, const std::string& sprite, const std::string& label,
                                         int fontSize, std::function<void()> onClick, glm::vec4 colour) {
  engine::Image* image = Picture(handler, parent, at, size, sprite, colour);
  auto* button = image->gameObject()->AddComponent<engine::Button>();
  // An empty function is not added, as calling an empty std::function throws.
  if (onClick) button->onClick.AddListener(std::move(onClick));
  if (!label.empty()) {
    engine::GameObject* text = Stretch("Text", image->gameObject());
    text->AddComponent<engine::Text>(label, fontSize)->SetAlignment(engine::TextAnchor::MiddleCenter);
  }
  return button;
}

UiFactory::PanelParts UiFactory::PanelRoot(const std::string& name, engine::Transform* parent, glm::vec2 frameSize,
                                           float dim, const std::string& frameSprite) {
  PanelParts parts;
  parts.root = engine::GameObject::Create(name, parent);
  parts.root->AddComponent<engine::RectTransform>()->StretchToParent();
  parts.group = parts.root->AddComponent<engine::CanvasGroup>();
  // Made before the frame, so it precedes the frame among the root's children and lies behind it.
  if (dim >= 0.0f) {
    engine::GameObject* backdrop = Stretch("Backdrop", parts.root);
    backdrop->AddComponent<engine::Image>("white", glm::vec4(0.0f, 0.0f, 0.0f, dim));
  }
  // Without a sprite the frame is a bare rectangle that still has the size and can be scaled.
  if (frameSprite.empty()) {
    parts.frame = Node("Frame", parts.root, {0.0f, 0.0f}, frameSize);
  } else {
    parts.frame = Picture("Frame", parts.root, {0.0f, 0.0f}, frameSize, frameSprite)->gameObject();
  }
  return parts;
}
