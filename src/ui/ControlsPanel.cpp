/*
 * Lets the player change the key and the controller button of each action. Pressing a row's button
 * stores a capture, which says the action, the kind of input and the frame it began. ReadCapture
 * then watches later frames for a press, passes it to InputBindings and shows the resulting
 * message. The bindings themselves live in InputBindings, so ShowBindings redraws the rows from
 * there after each change. Refreshing, hiding or resetting drops a pending capture.
 */
#include "ui/ControlsPanel.h"

#include <fmt/format.h>

#include "audio/MusicName.h"
#include "base/UiFactory.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Gamepad.h"
#include "engine/ui/Input.h"
#include "engine/ui/KeyNames.h"
#include "engine/ui/Text.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"

namespace {
constexpr const char* kTag = "ControlsPanel";
constexpr float kRowHeight = 86.0f;
constexpr float kFirstRowY = 285.0f;
// Rows are 98 apart and 86 high, which leaves a gap of 12. The third row (index 2) sits at 285 - 2
// * 98 = 89.
constexpr float kRowStep = 98.0f;
const glm::vec4 kDim(0.75f, 0.8f, 0.95f, 1.0f);
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);

// "BindAimLeft": the row's object, so scripts press its buttons with "in".
std::string RowName(InputBindings::Action action) {
  // Underscores are dropped and the letter after one is raised, as is the first: an id "aim_left"
  // becomes "AimLeft" behind the prefix.
  std::string name = "Bind";
  bool upper = true;
  for (const char* c = InputBindings::Id(action); *c; ++c) {
    if (*c == '_') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  return name;
}

// Finds the text by the child name "Text", so it depends on how UiFactory names a button's label;
// without such a child the result is null.
engine::Text* ButtonLabel(engine::Button* button) {
  engine::Transform* label = button->gameObject()->transform().Find("Text");
  return label ? label->gameObject()->GetComponent<engine::Text>() : nullptr;
}
}  // namespace

engine::GameObject* ControlsPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<ControlsPanel>("ControlsPanel", parent, {640.0f, 1000.0f});
  ControlsPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  UiFactory::Label("Title", frame, {0.0f, 445.0f}, {440.0f, 70.0f}, "Controls", 48)->SetFontStyle(engine::FontStyle::Bold);
  UiFactory::Label("KeyHeading", frame, {30.0f, 365.0f}, {160.0f, 40.0f}, "Key", 26, kDim);
  UiFactory::Label("ButtonHeading", frame, {197.0f, 365.0f}, {154.0f, 40.0f}, "Controller", 26, kDim);
  for (size_t i = 0; i < InputBindings::kActions.size(); ++i) {
    // The place on screen follows the order in kActions, while BuildRow files the labels under the
    // action's own value.
    panel->BuildRow(frame, InputBindings::kActions[i], kFirstRowY - kRowStep * static_cast<float>(i));
  }
  panel->messageText = UiFactory::Label("Message", frame, {0.0f, -235.0f}, {580.0f, 44.0f}, "", 28, kGold);
  UiFactory::Label("Note", frame, {0.0f, -290.0f}, {580.0f, 34.0f}, "A and D also aim and Space pauses, while free", 22,
                   kDim);
  UiFactory::HandlerButton("ResetBindings", frame, {-140.0f, -400.0f}, {240.0f, 90.0f}, "btn_orange", "Reset", 34,
                           [panel] { panel->ResetBindings(); });
  UiFactory::HandlerButton("CloseControls", frame, {140.0f, -400.0f}, {240.0f, 90.0f}, "btn_green", "Done", 34,
                           [panel] { panel->CloseControls(); });
  parts.root->SetActive(false);
  return parts.root;
}

// The "?" on both buttons is a placeholder until ShowBindings fills in the names. The action's
// value indexes keyTexts and buttonTexts here and the binding set's keys and buttons later, so it
// has to stay within all of them.
void ControlsPanel::BuildRow(engine::GameObject* frame, InputBindings::Action action, float y) {
  const size_t i = static_cast<size_t>(action);
  engine::GameObject* row = UiFactory::Node(RowName(action), frame, {0.0f, y}, {580.0f, kRowHeight});
  UiFactory::Picture("Bg", row, {0.0f, 0.0f}, {580.0f, kRowHeight}, "ui_row");
  UiFactory::Label("Label", row, {-180.0f, 0.0f}, {190.0f, 60.0f}, InputBindings::Label(action), 30, glm::vec4(1.0f),
                   engine::TextAnchor::MiddleLeft);
  engine::Button* key = UiFactory::HandlerButton("RebindKey", row, {30.0f, 0.0f}, {160.0f, 64.0f}, "btn_blue", "?", 28,
                                                 [this, action] { RebindKey(action); });
  keyTexts[i] = ButtonLabel(key);
  engine::Button* button = UiFactory::HandlerButton("RebindButton", row, {197.0f, 0.0f}, {154.0f, 64.0f}, "btn_blue", "?",
                                                    24, [this, action] { RebindButton(action); });
  buttonTexts[i] = ButtonLabel(button);
}

// Returns the panel only while it is shown and waiting for a press, otherwise null. HasInstance is
// asked first so that Instance() is not used when there is no manager.
ControlsPanel* ControlsPanel::Capturing() {
  if (!UIManager::HasInstance()) return nullptr;
  auto* panel = UIManager::Instance()->GetPanel<ControlsPanel>(UIType::CONTROLS);
  return panel && panel->IsShown() && panel->capture_ ? panel : nullptr;
}

void ControlsPanel::RefreshUI() {
  capture_.reset();
  SetMessage("Press a key or button to change it");
  ShowBindings();
}

void ControlsPanel::OnHide(bool animation) {
  // Without this a hidden panel would keep its capture, and it could still be waiting when shown
  // again.
  capture_.reset();
  UIBase::OnHide(animation);
}

void ControlsPanel::SetMessage(const std::string& text) {
  message_ = text;
  if (engine::Text* t = messageText.Get()) UiFactory::SetFittedText(t, text, 28, 18);
}

// Redraws every row, not just the changed one, so a binding that also moved on another action
// would show. The one slot being captured reads "..." in place of its name.
void ControlsPanel::ShowBindings() {
  const InputBindings::Set& set = InputBindings::Current();
  for (InputBindings::Action action : InputBindings::kActions) {
    const size_t i = static_cast<size_t>(action);
    const bool waitingKey = capture_ && capture_->action == action && capture_->kind == Kind::Key;
    const bool waitingButton = capture_ && capture_->action == action && capture_->kind == Kind::Button;
    if (engine::Text* t = keyTexts[i].Get()) t->SetText(waitingKey ? "..." : engine::KeyNames::Label(set.keys[i]));
    if (engine::Text* t = buttonTexts[i].Get()) t->SetText(waitingButton ? "..." : engine::KeyNames::Label(set.buttons[i]));
  }
}

// Pressing another row's button while one is waiting simply replaces the capture, so at most one
// slot waits at a time.
void ControlsPanel::RebindKey(InputBindings::Action action) {
  PanelTools::PlaySound(MusicName::btn);
  // The frame number lets ReadCapture ignore the press that started the capture.
  capture_ = Capture{action, Kind::Key, engine::Time::Get().frameCount()};
  SetMessage(fmt::format("Press a key for {} (Esc: cancel)", InputBindings::Label(action)));
  ShowBindings();
}

void ControlsPanel::RebindButton(InputBindings::Action action) {
  PanelTools::PlaySound(MusicName::btn);
  capture_ = Capture{action, Kind::Button, engine::Time::Get().frameCount()};
  SetMessage(fmt::format("Press a button for {} (Esc: cancel)", InputBindings::Label(action)));
  ShowBindings();
}

void ControlsPanel::ReadCapture() {
  // Input is read from the frame after the start: a capture begun in frame 100 first looks in
  // frame 101. Otherwise the key or controller button used to press the row's button could be
  // bound at once.
  if (!capture_ || engine::Time::Get().frameCount() <= capture_->fromFrame) return;
  // Esc arrives as the back key too; either cancels.
  if (engine::Input::GetKeyDown(engine::KeyCode::Back) || engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
    capture_.reset();
    SetMessage("Unchanged");
    ShowBindings();
    return;
  }
  const Capture capture = *capture_;
  std::optional<InputBindings::Change> change;
  if (capture.kind == Kind::Key) {
    // The loop stops at the first change, so of two keys pressed in the same frame the one with
    // the lower code wins. Keys that are not bindable are passed over and the capture goes on
    // waiting.
    for (int k = 0; k < static_cast<int>(engine::KeyCode::Count) && !change; ++k) {
      const auto key = static_cast<engine::KeyCode>(k);
      if (InputBindings::Bindable(key) && engine::Input::GetKeyDown(key)) change = InputBindings::BindKey(capture.action, key);
    }
  } else {
    const engine::Gamepad& pad = engine::Gamepad::Get();
    for (int b = 0; b < static_cast<int>(engine::GamepadButton::Count) && !change; ++b) {
      const auto button = static_cast<engine::GamepadButton>(b);
      if (InputBindings::Bindable(button) && pad.GetButtonDown(button)) {
        change = InputBindings::BindButton(capture.action, button);
      }
    }
  }
  // Nothing usable was pressed in this frame; the capture stays for the next one.
  if (!change) return;
  // Cleared before ShowBindings, which would otherwise still draw "..." in this slot.
  capture_.reset();
  SetMessage(change->message);
  engine::Log::Infof(kTag, "{}", change->message);
  ShowBindings();
}

void ControlsPanel::ResetBindings() {
  PanelTools::PlaySound(MusicName::btn);
  // Ends a pending capture first, so the next press does not overwrite a default that was just
  // restored.
  capture_.reset();
  InputBindings::ResetToDefaults();
  SetMessage("Default controls");
  ShowBindings();
}

void ControlsPanel::CloseControls() {
  PanelTools::PlaySound(MusicName::btn);
  // No saving or undoing happens here: each change was already handed to InputBindings when it was
  // made.
  UIManager::Instance()->HidePanel(UIType::CONTROLS, true);
}
