/*
 * Keeps one line of text and mirrors it into a label. Typing, pasting and backspace all go through
 * SetText, which caps the length, redraws and then tells the listeners. Which field has the focus
 * is known only to TextInput, so drawing asks it each time. Show chooses between placeholder and
 * text, and Update calls it again when the blinking caret changes.
 */
#include "engine/ui/InputField.h"

#include <cmath>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

namespace engine {

namespace {
constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kCaret = "|";
// The caret is shown for half of each second.
constexpr double kCaretPeriod = 1.0;
const glm::vec4 kPlaceholderColour(1.0f, 1.0f, 1.0f, 0.45f);

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops bytes that would leave a UTF-8 sequence cut at the end (a capped insert).
std::string WholeSequences(std::string text) {
  size_t end = text.size();
  size_t start = end;
  while (start > 0 && IsContinuationByte(text[start - 1])) --start;
  if (start > 0) {
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    // The lead byte tells the sequence length: if the text ends in E2 82, the lead wants 3 bytes
    // but only 2 are there, so both are dropped.
    const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (end - (start - 1) < want) text.resize(start - 1);
  }
  return text;
}
}  // namespace

void InputField::SetText(const std::string& text) {
  const std::string capped = WholeSequences(text.substr(0, TextInput::kMaxFieldBytes));
  // Unchanged text raises no event, so typing into a full field is silent and a listener that sets
  // the same text again does not loop.
  if (capped == text_) return;
  text_ = capped;
  Show();
  onValueChanged.Invoke(text_);
}

bool InputField::isFocused() const { return TextInput::Get().focused() == this; }

void InputField::Focus() {
  TextInput::Get().Focus(this);
  Show();
}

void InputField::Blur() {
  TextInput::Get().Blur(this);
  Show();
}

void InputField::Insert(const std::string& utf8) {
  // Line breaks from a paste end the line: the field holds one.
  std::string clean;
  for (char c : utf8) {
    if (c == '\n' || c == '\r') break;
    // The unsigned cast matters where char is signed: bytes of multi-byte characters would be
    // negative there and be dropped as control characters.
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') clean += c == '\t' ? ' ' : c;
  }
  if (clean.empty()) return;
  SetText(text_ + clean);
}

void InputField::Backspace() {
  if (text_.empty()) return;
  size_t cut = text_.size() - 1;
  while (cut > 0 && IsContinuationByte(text_[cut])) --cut;
  SetText(text_.substr(0, cut));
}

void InputField::Submit() { onSubmit.Invoke(text_); }

std::string InputField::VisibleText(float width) const {
  Text* label = textComponent.Get();
  if (!label || text_.empty()) return text_;
  FontLibrary& fonts = FontLibrary::Get();
  const auto widthOf = [&](const std::string& s) {
    return static_cast<float>(fonts.MeasureLine(s, label->fontSize(), label->fontStyle()).x);
  };
  if (widthOf(text_) <= width) return text_;
  // The longest tail that fits with the ellipsis in front, found by halving.
  size_t lo = 0, hi = text_.size();  // the tail from `hi` always fits, from `lo` never is checked
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    while (mid < text_.size() && IsContinuationByte(text_[mid])) ++mid;
    // Skipping to a character start can land on `hi`; testing it again would set `hi` to itself
    // and the loop would never end.
    if (mid >= hi) break;
    if (widthOf(kEllipsis + text_.substr(mid)) <= width) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return kEllipsis + text_.substr(hi);
}

void InputField::Show() {
  Text* label = textComponent.Get();
  if (!label) return;
  const bool focused = isFocused();
  if (text_.empty() && !focused) {
    label->SetText(placeholder);
    label->SetColor(kPlaceholderColour);
    return;
  }
  label->SetColor(glm::vec4(1.0f));
  const RectTransform* rect = RectTransform::Of(label->gameObject());
  const float caretWidth = static_cast<float>(FontLibrary::Get().MeasureLine(kCaret, label->fontSize(), label->fontStyle()).x);
  // Room for the caret is kept even while it is hidden, so the cut does not move with each blink.
  // Without a rectangle the width is 0.
  const float width = rect ? rect->rect().width - caretWidth : 0.0f;
  label->SetText(VisibleText(width) + (focused && caretShown_ ? kCaret : ""));
}

void InputField::OnPointerClick(PointerEventData&) { Focus(); }

void InputField::Start() { Show(); }

void InputField::Update() {
  // At 3.2 seconds the remainder 0.2 is below 0.5 and the caret shows; at 3.7 it is hidden.
  // Without focus it is always off.
  const bool caret = isFocused() && std::fmod(Time::Get().unscaledTime(), kCaretPeriod) < kCaretPeriod * 0.5;
  if (caret == caretShown_) return;
  caretShown_ = caret;
  Show();
}

void InputField::OnDisable() {
  if (Engine::HasInstance()) TextInput::Get().Blur(this);
}

}  // namespace engine
