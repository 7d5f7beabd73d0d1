#include "ui/TipPanel.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"

namespace {
const glm::vec2 kFramePadding{50.0f, 60.0f};
}  // namespace

engine::GameObject* TipPanel::Build(engine::Transform* parent) {
  // The layout has no backdrop: a tip never blocks the screen below it.
  auto parts = PanelLayout::Load("layouts/TipPanel").Build<TipPanel>(parent, [](TipPanel*) {
    return PanelLayout::Handlers{};
  });
  parts.group->SetBlocksRaycasts(false);
  auto* frame = parts.frame->GetComponent<engine::RectTransform>();
  frame->SetAnchoredPosition({0.0f, 120.0f});
  TipPanel* tip = parts.panel;
  tip->tipText = PanelLayout::TextAt(parts.frame, "TipText");
  tip->templateFrameSize_ = frame->sizeDelta();
  if (engine::Text* text = tip->tipText.Get()) {
    tip->templateTextSize_ = text->gameObject()->GetComponent<engine::RectTransform>()->sizeDelta();
  }
  parts.root->SetActive(false);
  return parts.root;
}

void TipPanel::RefreshUI() { isHide = false; }

void TipPanel::SetText(const std::string& text, float seconds) {
  timeHide = seconds;
  isHide = false;
  SetTextSize(tipText.Get(), text);
}

void TipPanel::SetTextSize(engine::Text* text, const std::string& message) {
  engine::GameObject* frameObject = bgform.Get();
  if (!text || !frameObject) return;
  auto* textRect = text->gameObject()->GetComponent<engine::RectTransform>();
  auto* frame = frameObject->GetComponent<engine::RectTransform>();
  // Each message starts from the template's sizes.
  textRect->SetSizeDelta(templateTextSize_);
  frame->SetSizeDelta(templateFrameSize_);
  text->SetText(message);
  const float preferred = text->preferredWidth();
  // Only a message wider than the widest tip wraps; a line that fits is never broken.
  text->SetWrap(preferred > textSizeMaxWidth);
  if (preferred <= textSizeMinWidth) return;
  if (preferred <= textSizeMaxWidth) {
    textRect->SetSizeDelta({std::ceil(preferred) + 1.0f, textRect->sizeDelta().y});
  } else {
    textRect->SetSizeDelta({textSizeMaxWidth, 0.0f});
    // The wrapped height at the maximum width.
    const float lines = std::ceil(preferred / textSizeMaxWidth);
    textRect->SetSizeDelta({textSizeMaxWidth, std::ceil(text->preferredHeight() * lines)});
  }
  frame->SetSizeDelta(textRect->sizeDelta() + kFramePadding);
}

void TipPanel::Update() {
  if (isHide) return;
  // Unscaled: a tip shown while the game is paused still goes away.
  timeHide -= static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  if (timeHide <= 0.0f) Hide();
}

void TipPanel::Hide() {
  isHide = true;
  UIManager::Instance()->HidePanel(UIType::TIP, true);
}
