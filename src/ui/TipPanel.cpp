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

namespace {
const glm::vec2 kFrameSize{250.0f, 100.0f};
const glm::vec2 kTextSize{200.0f, 40.0f};
const glm::vec2 kFramePadding{50.0f, 60.0f};
}  // namespace

engine::GameObject* TipPanel::Build(engine::Transform* parent) {
  // No backdrop: a tip never blocks the screen below it.
  auto parts = UiFactory::NewPanel<TipPanel>("TipPanel", parent, kFrameSize, -1.0f, "ui_tip");
  parts.group->SetBlocksRaycasts(false);
  parts.frame->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0.0f, 120.0f});
  TipPanel* tip = parts.panel;
  engine::Text* text = UiFactory::Label("TipText", parts.frame, {0.0f, 0.0f}, kTextSize, "", 30);
  text->SetWrap(true);
  tip->tipText = text;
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
  textRect->SetSizeDelta(kTextSize);
  frame->SetSizeDelta(kFrameSize);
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
