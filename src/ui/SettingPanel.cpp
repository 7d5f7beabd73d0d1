/*
 * Builds and runs one panel with two forms: the menu's settings and the pause menu of a run. Build
 * creates the widgets and keeps references to them, SetIsGameing picks the form, and RefreshUI
 * loads the stored values into the controls. Input on a strip is turned into a value from 0 to 1,
 * shown on a slider or the knob, and then saved by an applier. While holdsRun_ is set, hiding the
 * panel posts ResumeTouch, so the ways out that abandon the run clear it before they hide
 * anything.
 */
#include "ui/SettingPanel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/render/RenderScale.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
#include "gameplay/TouchLogic.h"
#include "platform/Vibration.h"
#include "player/FBManager.h"
#include "player/PlaySettings.h"
#include "player/PlayerLocalData.h"
#include "player/SignInReward.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/TouchStrip.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr const char* kTag = "SettingPanel";
constexpr float kGoToMainDelay = 0.2f;
// The vibration strip vibrates again while dragging only past this change, so a slow drag does
// not buzz on every step.
constexpr float kVibrationStep = 0.1f;
constexpr float kStripWidth = 290.0f;
// A key press moves a slider by a tenth of its range.
constexpr float kKeyStep = 0.1f;
constexpr float kPreviewHalfWidth = 230.0f;
const glm::vec4 kDim(0.75f, 0.8f, 0.95f, 1.0f);
// The extra rows: in the pause form the switch sits between the strips and the preview; in the
// menu form both sit where the pause form has its run buttons.
constexpr float kPlayRowHeight = 70.0f;
// The last strip is centred at 90 and ends at 50, and the preview starts at -50. A row 70 high
// centred at 2 spans 37 to -33 and so fits between them.
constexpr float kPauseFlashesY = 2.0f;
// The three menu rows stand 78 apart, so rows 70 high keep a gap of 8. A change to kPlayRowHeight
// has to be matched here.
constexpr float kMenuFlashesY = -295.0f;
constexpr float kMenuControlsY = -373.0f;
constexpr float kMenuTimingY = -451.0f;

engine::RectTransform* RectOf(engine::GameObject* obj) {
  return obj ? obj->GetComponent<engine::RectTransform>() : nullptr;
}

// An empty reference reads as 0, so an applier run without its slider would save 0.
float SliderValue(const engine::Ref<engine::Image>& slider) {
  const engine::Image* image = slider.Get();
  return image ? image->fillAmount() : 0.0f;
}

void SetSlider(const engine::Ref<engine::Image>& slider, float value) {
  if (engine::Image* image = slider.Get()) image->SetFillAmount(value);
}

// One row: its label and a strip the pointer sets. The strip is returned; `slider` (may be null)
// receives a filled bar over the strip.
engine::GameObject* StripRow(engine::GameObject* row, const std::string& label, const std::string& stripName,
                             engine::Ref<engine::Image>* slider) {
  UiFactory::Picture("Bg", row, {0.0f, 0.0f}, {580.0f, 80.0f}, "ui_row");
  UiFactory::Label("Label", row, {-185.0f, 0.0f}, {190.0f, 60.0f}, label, 32, glm::vec4(1.0f),
                   engine::TextAnchor::MiddleLeft);
  // The touch area is taller than the bar so a finger finds it.
  engine::Image* strip = UiFactory::Picture(stripName, row, {65.0f, 0.0f}, {kStripWidth, 70.0f}, "white", glm::vec4(0.0f));
  // The track is 8 larger than the fill both ways, which leaves a border of 4 on each side of a
  // full bar.
  UiFactory::Picture("Track", strip->gameObject(), {0.0f, 0.0f}, {kStripWidth + 8.0f, 30.0f}, "ui_bar");
  if (slider) {
    engine::Image* fill = UiFactory::Picture("Fill", strip->gameObject(), {0.0f, 0.0f}, {kStripWidth, 22.0f}, "ui_bar_fill");
    // The Filled type is what makes SetFillAmount show as a bar of that length; the slider's fill
    // amount also serves as the current value that SliderValue reads back.
    fill->SetType(engine::Image::Type::Filled);
    fill->SetFillMethod(engine::Image::FillMethod::Horizontal);
    fill->SetRaycastTarget(false);
    *slider = fill;
  }
  return strip->gameObject();
}

TouchStrip* AddStrip(engine::GameObject* strip, TouchStrip::Handler begin, TouchStrip::Handler drag) {
  auto* touch = strip->AddComponent<TouchStrip>();
  touch->onBegin = std::move(begin);
  touch->onDrag = std::move(drag);
  return touch;
}
}  // namespace

// The handlers capture the panel as a raw pointer, so the panel has to live as long as the widgets
// built here. The references filled in along the way are what the other methods work on.
engine::GameObject* SettingPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<SettingPanel>("SetPanel", parent, {640.0f, 1000.0f});
  SettingPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  using Data = engine::PointerEventData;

  panel->titleText = UiFactory::Label("Title", frame, {0.0f, 445.0f}, {440.0f, 70.0f}, "Settings", 48);
  panel->titleText.Get()->SetFontStyle(engine::FontStyle::Bold);
  engine::Button* close = UiFactory::HandlerButton("CloseClick", frame, {265.0f, 445.0f}, {76.0f, 76.0f}, "btn_red", "",
                                                   0, [panel] { panel->CloseClick(); });
  UiFactory::Picture("Icon", close->gameObject(), {0.0f, 0.0f}, {44.0f, 44.0f}, "icon_close");

  // Template positions are the pause form's; the menu form drops them by kMenuFormDrop.
  const char* labels[4] = {"Music", "Effects", "Vibration", "Sensitivity"};
  const char* strips[4] = {"BgmTouch", "SoundTouch", "VibrTouch", "SensiTouch"};
  // These arrays run parallel to the labels, so their order must match. Sensitivity has no filled
  // bar, hence the null; it shows its value with a knob instead.
  engine::Ref<engine::Image>* sliders[4] = {&panel->bgmSlider, &panel->soundSlider, &panel->shakeSlider, nullptr};
  engine::Ref<engine::GameObject>* touches[4] = {&panel->bgmTouch, &panel->soundTouch, &panel->vibrTouch,
                                                  &panel->sensiTouch};
  for (int i = 0; i < 4; ++i) {
    // The rows are centred at 360, 270, 180 and 90 from top to bottom.
    engine::GameObject* row = UiFactory::Node(std::string("Row") + labels[i], frame, {0.0f, 360.0f - 90.0f * i}, {580.0f, 80.0f});
    *touches[i] = StripRow(row, labels[i], strips[i], sliders[i]);
    panel->fixItems[static_cast<size_t>(i)] = row;
    // The built position is kept as the base for both forms, so SetIsGameing can place a row
    // afresh each time without adding one drop to another.
    panel->fixItemPos[static_cast<size_t>(i)] = row->transform().localPosition();
  }
  AddStrip(panel->bgmTouch.Get(), [panel](Data& e) { panel->BgmOnBeginDrag(e); }, [panel](Data& e) { panel->BgmOnDrag(e); });
  AddStrip(panel->soundTouch.Get(), [panel](Data& e) { panel->SoundOnBeginDrag(e); },
           [panel](Data& e) { panel->SoundOnDrag(e); });
  AddStrip(panel->vibrTouch.Get(), [panel](Data& e) { panel->VibrOnBeginDrag(e); },
           [panel](Data& e) { panel->VibrOnDrag(e); });
  AddStrip(panel->sensiTouch.Get(), [panel](Data& e) { panel->SensiOnBeginDrag(e); },
           [panel](Data& e) { panel->SensiOnDrag(e); });
  // This loop needs the TouchStrip components that the AddStrip calls above attached. Each handler
  // captures its strip object, which StepStrip compares with the stored references to find the
  // setting to change.
  for (engine::Ref<engine::GameObject>* touch : touches) {
    engine::GameObject* strip = touch->Get();
    strip->GetComponent<TouchStrip>()->onStep = [panel, strip](int direction) { panel->StepStrip(strip, direction); };
  }
  // The knob is a child of the strip, so its local x is measured from the strip's centre, as
  // PlaceSensitivityKnob expects.
  engine::Image* knob = UiFactory::Picture("SensitivityBtn", panel->sensiTouch.Get(), {0.0f, 0.0f}, {44.0f, 44.0f}, "circle",
                                           glm::vec4(1.0f, 0.82f, 0.3f, 1.0f));
  knob->SetRaycastTarget(false);
  panel->sensitivityBtn = knob->gameObject();
  panel->sensitivityText = UiFactory::Label("SensitivityText", panel->fixItems[3].Get(), {252.0f, 0.0f}, {70.0f, 40.0f},
                                            "0.00", 26, kDim);

  engine::GameObject* preview = UiFactory::Node("Preview", frame, {0.0f, -105.0f}, {580.0f, 110.0f});
  UiFactory::Picture("Bg", preview, {0.0f, 0.0f}, {580.0f, 110.0f}, "ui_panel_light");
  UiFactory::Label("Hint", preview, {0.0f, 35.0f}, {500.0f, 34.0f}, "Drag to try the sensitivity", 24, kDim);
  engine::Image* area = UiFactory::Picture("ShooterTouch", preview, {0.0f, -10.0f}, {560.0f, 90.0f}, "white",
                                           glm::vec4(0.0f));
  panel->shooterTouch = area->gameObject();
  AddStrip(area->gameObject(), [panel](Data& e) { panel->ShotOnBeginDrag(e); }, [panel](Data& e) { panel->ShotOnDrag(e); });
  // The two markers share the shooter's parent, so their local x values, -230 and 230, can be
  // compared directly with its position. Start reads them as the limits of the preview.
  panel->moveMin = UiFactory::Node("MoveMin", area->gameObject(), {-kPreviewHalfWidth, 0.0f}, {4.0f, 4.0f});
  panel->moveMax = UiFactory::Node("MoveMax", area->gameObject(), {kPreviewHalfWidth, 0.0f}, {4.0f, 4.0f});
  UiFactory::Picture("Rail", area->gameObject(), {0.0f, -10.0f}, {2.0f * kPreviewHalfWidth, 10.0f}, "ui_bar")
      ->SetRaycastTarget(false);
  engine::Image* shooter = UiFactory::Picture("Shoter", area->gameObject(), {0.0f, -10.0f}, {60.0f, 60.0f}, "ring",
                                              glm::vec4(0.35f, 0.85f, 1.0f, 1.0f));
  shooter->SetRaycastTarget(false);
  panel->shoter = shooter->gameObject();

  engine::Button* fb = UiFactory::HandlerButton("FacebookTouch", frame, {0.0f, -210.0f}, {440.0f, 84.0f}, "btn_blue", "",
                                                0, [panel] { panel->FacebookTouch(); });
  panel->FbImage = fb->gameObject();
  UiFactory::Picture("icon", fb->gameObject(), {-170.0f, 0.0f}, {56.0f, 56.0f}, "default_avatar_ui");
  UiFactory::Label("Text", fb->gameObject(), {-20.0f, 0.0f}, {220.0f, 60.0f}, "Sign in", 32)
      ->SetFontStyle(engine::FontStyle::Bold);
  UiFactory::Picture("icon_coin", fb->gameObject(), {120.0f, 0.0f}, {40.0f, 40.0f}, "ui_coin");
  panel->addCoinText = UiFactory::Label("Text_num", fb->gameObject(), {175.0f, 0.0f}, {80.0f, 50.0f}, "", 28,
                                        glm::vec4(1.0f, 0.9f, 0.5f, 1.0f), engine::TextAnchor::MiddleLeft);

  // The pause form's last row: Restart, Resume, Home.
  panel->restartBtn = UiFactory::HandlerButton("RestartGame", frame, {-205.0f, -405.0f}, {190.0f, 90.0f}, "btn_orange",
                                               "Restart", 34, [panel] { panel->RestartGame(); })
                          ->gameObject();
  panel->homeBtn = UiFactory::HandlerButton("GoHome", frame, {205.0f, -405.0f}, {190.0f, 90.0f}, "btn_green", "Home", 34,
                                            [panel] { panel->GoHome(); })
                       ->gameObject();
  panel->resumeBtn = UiFactory::HandlerButton("ResumeClick", frame, {0.0f, -405.0f}, {190.0f, 90.0f}, "btn_blue",
                                              "Resume", 34, [panel] { panel->ResumeClick(); })
                         ->gameObject();
  panel->BuildPlayRows(frame);
  panel->BuildRenderScaleRow(frame);
  // The panel is handed over inactive, still without stored values; RefreshUI fills the sliders,
  // texts and knob.
  parts.root->SetActive(false);
  return parts.root;
}

// The rows are created at their menu positions, and PlacePlayRows later moves or hides them for
// the pause form. The texts given here are placeholders until RefreshPlayRows writes the stored
// settings.
void SettingPanel::BuildPlayRows(engine::GameObject* frame) {
  engine::GameObject* flashes = UiFactory::Node("RowFlashes", frame, {0.0f, kMenuFlashesY}, {580.0f, kPlayRowHeight});
  UiFactory::Picture("Bg", flashes, {0.0f, 0.0f}, {580.0f, kPlayRowHeight}, "ui_row");
  UiFactory::Label("Label", flashes, {-130.0f, 0.0f}, {300.0f, 56.0f}, "Reduced flashes", 30, glm::vec4(1.0f),
                   engine::TextAnchor::MiddleLeft);
  engine::Button* toggle = UiFactory::HandlerButton("ToggleReducedFlashes", flashes, {200.0f, 0.0f}, {150.0f, 56.0f},
                                                    "btn_blue", "Off", 28, [this] { ToggleReducedFlashes(); });
  // The button's caption is looked up by its child name. If none is found the reference stays
  // empty and RefreshPlayRows skips that text.
  if (engine::Transform* label = toggle->gameObject()->transform().Find("Text")) {
    flashesText = label->gameObject()->GetComponent<engine::Text>();
  }
  flashesRow = flashes;

  engine::GameObject* timing = UiFactory::Node("RowTiming", frame, {0.0f, kMenuTimingY}, {580.0f, kPlayRowHeight});
  UiFactory::Picture("Bg", timing, {0.0f, 0.0f}, {580.0f, kPlayRowHeight}, "ui_row");
  timingText = UiFactory::Label("Offsets", timing, {-75.0f, 0.0f}, {400.0f, 56.0f}, "", 26, glm::vec4(1.0f),
                                engine::TextAnchor::MiddleLeft);
  UiFactory::HandlerButton("OpenCalibration", timing, {200.0f, 0.0f}, {150.0f, 56.0f}, "btn_orange", "Calibrate", 26,
                           [this] { OpenCalibration(); });
  timingRow = timing;

  engine::GameObject* controls = UiFactory::Node("RowControls", frame, {0.0f, kMenuControlsY}, {580.0f, kPlayRowHeight});
  UiFactory::Picture("Bg", controls, {0.0f, 0.0f}, {580.0f, kPlayRowHeight}, "ui_row");
  // How long a note flies (drawing only), one step a press; then the controls page.
  UiFactory::Label("Label", controls, {-185.0f, 0.0f}, {190.0f, 56.0f}, "Note flight", 30, glm::vec4(1.0f),
                   engine::TextAnchor::MiddleLeft);
  engine::Button* speed = UiFactory::HandlerButton("CycleNoteSpeed", controls, {25.0f, 0.0f}, {130.0f, 56.0f}, "btn_blue",
                                                   "1.5 s", 28, [this] { CycleNoteSpeed(); });
  if (engine::Transform* label = speed->gameObject()->transform().Find("Text")) {
    noteSpeedText = label->gameObject()->GetComponent<engine::Text>();
  }
  UiFactory::HandlerButton("OpenControls", controls, {200.0f, 0.0f}, {150.0f, 56.0f}, "btn_blue", "Controls", 26,
                           [this] { OpenControls(); });
  controlsRow = controls;
}

// The g format drops trailing zeros, so 1500 gives "1.5 s" and 2000 gives "2 s".
std::string SettingPanel::NoteFlightLabel(int ms) { return fmt::format("{:g} s", static_cast<double>(ms) / 1000.0); }

void SettingPanel::CycleNoteSpeed() {
  PanelTools::PlaySound(MusicName::btn);
  // The next step is worked out from the stored value, not from the caption, and the refresh then
  // reads the setting back, so the button shows what was kept.
  PlaySettings::SetNoteFlightMs(PlaySettings::NextNoteFlightMs(PlaySettings::NoteFlightMs()));
  RefreshPlayRows();
}

void SettingPanel::OpenControls() {
  PanelTools::PlaySound(MusicName::btn);
  UIManager::Instance()->ShowPanel(UIType::CONTROLS, true);
}

// Only the flashes row appears in both forms, so it is moved while the others are switched on or
// off. It reads isGameing, which must be set before the call.
void SettingPanel::PlacePlayRows() {
  if (engine::GameObject* row = flashesRow.Get()) {
    glm::vec3 p = row->transform().localPosition();
    p.y = isGameing ? kPauseFlashesY : kMenuFlashesY;
    row->transform().SetLocalPosition(p);
  }
  // Calibrating needs the click track alone: not in the middle of a run.
  if (engine::GameObject* row = timingRow.Get()) row->SetActive(!isGameing);
  if (engine::GameObject* row = controlsRow.Get()) row->SetActive(!isGameing);
  if (engine::GameObject* row = renderScaleRow.Get()) row->SetActive(!isGameing);
}

void SettingPanel::RefreshPlayRows() {
  const PlaySettings::Values v = PlaySettings::Current();
  if (engine::Text* text = flashesText.Get()) text->SetText(v.reducedFlashes ? "On" : "Off");
  if (engine::Text* text = noteSpeedText.Get()) text->SetText(NoteFlightLabel(PlaySettings::NoteFlightMs()));
  if (engine::Text* text = timingText.Get()) {
    // The sign is always printed: offsets of -20 and 15 give "Audio -20 ms  Visual +15 ms", and
    // zero shows as "+0 ms".
    text->SetText(fmt::format("Audio {:+d} ms  Visual {:+d} ms", v.audioOffsetMs, v.visualOffsetMs));
  }
}

void SettingPanel::ToggleReducedFlashes() {
  PanelTools::PlaySound(MusicName::btn);
  PlaySettings::SetReducedFlashes(!PlaySettings::ReducedFlashes());
  RefreshPlayRows();
}

void SettingPanel::OpenCalibration() {
  PanelTools::PlaySound(MusicName::btn);
  UIManager::Instance()->ShowPanel(UIType::CALIBRATION, true);
}

// The guard makes a repeated call harmless. Until this has run, ShotOnDrag does not have the
// limits taken from the markers.
void SettingPanel::Start() {
  if (started_) return;
  started_ = true;
  if (engine::Text* text = addCoinText.Get()) text->SetText("+" + std::to_string(GameConfig::facebookCoin));
  if (engine::GameObject* low = moveMin.Get()) minX = low->transform().localPosition().x;
  if (engine::GameObject* high = moveMax.Get()) maxX = high->transform().localPosition().x;
}

// Switches between the forms, and may be called again at any time because every position is set
// from a fixed base. The two forms share the same strips, so nothing has to be rebuilt.
void SettingPanel::SetIsGameing(bool value) {
  isGameing = value;
  // The run is held only if the panel is on screen at this moment, so setting the pause form
  // before showing it does not arm the ResumeTouch in OnHide. Passing false lets go of the run
  // without posting anything.
  holdsRun_ = value && IsShown();
  if (engine::GameObject* b = restartBtn.Get()) b->SetActive(value);
  if (engine::GameObject* b = homeBtn.Get()) b->SetActive(value);
  if (engine::GameObject* b = resumeBtn.Get()) b->SetActive(value);
  if (engine::Text* title = titleText.Get()) title->SetText(value ? "Paused" : "Settings");
  for (size_t i = 0; i < fixItems.size(); ++i) {
    engine::GameObject* row = fixItems[i].Get();
    if (!row) continue;
    // Starts from the saved pause position, not from where the row is now, so two calls with false
    // lower it only once.
    glm::vec3 p = fixItemPos[i];
    if (!value) p.y -= kMenuFormDrop;
    row->transform().SetLocalPosition(p);
  }
  PlacePlayRows();
}

// Copies the stored settings into the controls without going through the appliers, so opening the
// panel neither saves anything nor makes the device vibrate.
void SettingPanel::RefreshUI() {
  if (engine::GameObject* b = restartBtn.Get()) b->SetActive(isGameing);
  if (engine::GameObject* b = homeBtn.Get()) b->SetActive(isGameing);
  if (engine::GameObject* b = resumeBtn.Get()) b->SetActive(isGameing);
  SetSlider(bgmSlider, PlayerLocalData::BgmVolume());
  SetSlider(soundSlider, PlayerLocalData::SoundsVolume());
  // Vibration is stored as a whole number on a scale of 100, the reverse of SetShakeValue: 40
  // fills the bar to 0.4.
  SetSlider(shakeSlider, static_cast<float>(PlayerLocalData::Vibration()) / 100.0f);
  sensitivity = PlayerLocalData::Sensitivity();
  if (engine::Text* text = sensitivityText.Get()) text->SetText(fmt::format("{:.2f}", sensitivity));
  PlaceSensitivityKnob(sensitivity);
  RefreshFbLogin();
  PlacePlayRows();
  RefreshPlayRows();
  RefreshRenderScaleRow();
}

void SettingPanel::PlaceSensitivityKnob(float value) {
  engine::GameObject* knob = sensitivityBtn.Get();
  engine::RectTransform* strip = RectOf(sensiTouch.Get());
  if (!knob || !strip) return;
  const float w = strip->rect().width;
  glm::vec3 p = knob->transform().localPosition();
  knob->transform().SetLocalPosition({-w / 2.0f + w * value, p.y, p.z});
}

// ---- strips -----------------------------------------------------------------------------------

glm::vec2 SettingPanel::ChangeToLocalPos(engine::GameObject* obj, glm::vec2 screenPoint) const {
  engine::RectTransform* rect = RectOf(obj);
  if (!rect) return glm::vec2(0.0f);
  // A failed conversion gives the origin, which GetValueFromTouch reads as the middle of a strip,
  // 0.5.
  return engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint).value_or(glm::vec2(0.0f));
}

float SettingPanel::GetValueFromTouch(engine::GameObject* obj, glm::vec2 localPos) const {
  engine::RectTransform* rect = RectOf(obj);
  const float width = rect ? rect->rect().width : 0.0f;
  // A missing or not yet sized strip gives 0 here and avoids a division by zero.
  if (width <= 0.0f) return 0.0f;
  // Local x is counted from the centre, so half the width is added first: x 72.5 on a strip 290
  // wide gives 217.5 / 290 = 0.75.
  float value = (localPos.x + width / 2.0f) / width;
  // The two tests snap values near an end to exactly 0 or 1, and also limit a pointer dragged past
  // the strip: x 200 gives about 1.19 and becomes 1.
  if (value > 0.999f) value = 1.0f;
  if (value < 0.001f) value = 0.0f;
  return value;
}

float SettingPanel::ValueAt(engine::GameObject* strip, const engine::PointerEventData& eventData) const {
  return GetValueFromTouch(strip, ChangeToLocalPos(strip, eventData.position));
}

// The press is handled like a drag, so touching a point on the strip sets the value at once,
// before the finger moves.
void SettingPanel::BgmOnBeginDrag(engine::PointerEventData& eventData) { BgmOnDrag(eventData); }
void SettingPanel::BgmOnDrag(engine::PointerEventData& eventData) {
  SetSlider(bgmSlider, ValueAt(bgmTouch.Get(), eventData));
  SetBGMValue();
}

void SettingPanel::SoundOnBeginDrag(engine::PointerEventData& eventData) { SoundOnDrag(eventData); }
void SettingPanel::SoundOnDrag(engine::PointerEventData& eventData) {
  SetSlider(soundSlider, ValueAt(soundTouch.Get(), eventData));
  SetSoundsValue();
}

// A press is applied without the step test that VibrOnDrag makes, so even a small change made by a
// new touch is felt and saved.
void SettingPanel::VibrOnBeginDrag(engine::PointerEventData& eventData) {
  SetSlider(shakeSlider, ValueAt(vibrTouch.Get(), eventData));
  SetShakeValue();
}
void SettingPanel::VibrOnDrag(engine::PointerEventData& eventData) {
  const float value = ValueAt(vibrTouch.Get(), eventData);
  // The change is measured from the last value taken, not from the last pointer position. Starting
  // at 0.5, a drag to 0.58 is ignored, while 0.62 is applied and becomes the new base.
  if (std::abs(value - SliderValue(shakeSlider)) <= kVibrationStep) return;
  SetSlider(shakeSlider, value);
  SetShakeValue();
}

void SettingPanel::SensiOnBeginDrag(engine::PointerEventData& eventData) { SensiOnDrag(eventData); }
void SettingPanel::SensiOnDrag(engine::PointerEventData& eventData) {
  const float value = ValueAt(sensiTouch.Get(), eventData);
  PlaceSensitivityKnob(value);
  // The field holds the current value because there is no slider to read it back from; StepStrip
  // counts on from it.
  sensitivity = value;
  ChangeSensitivity(value);
}

// Key steps end in the same appliers as the pointer, but vibration skips the drag threshold, so
// each step is applied. A strip that matches none of the four is ignored.
void SettingPanel::StepStrip(engine::GameObject* strip, int direction) {
  // The clamp keeps the result in range at the ends: 0.95 stepped up gives 1, and 0.05 stepped
  // down gives 0.
  const auto stepped = [direction](float value) { return std::clamp(value + kKeyStep * static_cast<float>(direction), 0.0f, 1.0f); };
  if (strip == bgmTouch.Get()) {
    SetSlider(bgmSlider, stepped(SliderValue(bgmSlider)));
    SetBGMValue();
  } else if (strip == soundTouch.Get()) {
    SetSlider(soundSlider, stepped(SliderValue(soundSlider)));
    SetSoundsValue();
  } else if (strip == vibrTouch.Get()) {
    SetSlider(shakeSlider, stepped(SliderValue(shakeSlider)));
    SetShakeValue();
  } else if (strip == sensiTouch.Get()) {
    sensitivity = stepped(sensitivity);
    PlaceSensitivityKnob(sensitivity);
    ChangeSensitivity(sensitivity);
  }
}

// Only the starting point is noted, so the shooter does not jump to the finger; ShotOnDrag moves
// it by the distance travelled.
void SettingPanel::ShotOnBeginDrag(engine::PointerEventData& eventData) {
  touchPoint = ChangeToLocalPos(shooterTouch.Get(), eventData.position);
}

void SettingPanel::ShotOnDrag(engine::PointerEventData& eventData) {
  engine::GameObject* shooter = shoter.Get();
  const glm::vec2 point = ChangeToLocalPos(shooterTouch.Get(), eventData.position);
  if (shooter) {
    const float dx = point.x - touchPoint.x;
    glm::vec3 p = shooter->transform().localPosition();
    // The stored sensitivity is added to a base factor of 1: at 0 the shooter follows the finger
    // exactly, and at 0.5 a move of 20 carries it 30. It is read on each drag, so a changed
    // setting shows at once.
    p.x += dx * (1.0f + PlayerLocalData::Sensitivity());
    if (p.x < minX) {
      p = {minX, p.y, 0.0f};
    } else if (p.x > maxX) {
      p = {maxX, p.y, 0.0f};
    }
    shooter->transform().SetLocalPosition(p);
  }
  // The point moves on even when the shooter is stopped at a limit, so the next distance covers
  // only the newest movement and turning back takes effect immediately.
  touchPoint = point;
}

// ---- appliers ---------------------------------------------------------------------------------

void SettingPanel::SetBGMValue() {
  const float value = SliderValue(bgmSlider);
  if (AudioManager* audio = AudioManager::Instance()) audio->SetBgmVolume(value);
  PlayerLocalData::SetBgmVolume(value);
}

void SettingPanel::SetSoundsValue() {
  const float value = SliderValue(soundSlider);
  if (AudioManager* audio = AudioManager::Instance()) audio->SetSoundVolume(value);
  PlayerLocalData::SetSoundsVolume(value);
}

// Scales the bar to whole numbers from 0 to 100, for example 0.37 to 37. A tie such as 12.5 goes
// to 12 in the default rounding mode. The new strength is played at once so the player can feel
// it.
void SettingPanel::SetShakeValue() {
  // Rounded half to even, the strength in whole milliseconds.
  const int v = static_cast<int>(std::nearbyint(SliderValue(shakeSlider) * 100.0f));
  PlayerLocalData::SetVibration(v);
  Vibration::Vibrate(v);
  engine::Log::Infof(kTag, "dong:{}", v);
}

// Updates the number and the stored value only; the callers place the knob and set the sensitivity
// field themselves.
void SettingPanel::ChangeSensitivity(float value) {
  if (engine::Text* text = sensitivityText.Get()) text->SetText(fmt::format("{:.2f}", value));
  PlayerLocalData::SetSensitivity(value);
}

// ---- buttons ----------------------------------------------------------------------------------

void SettingPanel::CloseClick() {
  PanelTools::PlaySound(MusicName::btn);
  // The hide gives the run its touch back (OnHide).
  UIManager::Instance()->HidePanel(UIType::SETTING, true);
}

void SettingPanel::ResumeClick() {
  // The flag is copied first because OnHide clears it while the panel closes, and the test below
  // would then find nothing to resume.
  const bool holdsRun = holdsRun_;
  CloseClick();
  if (!holdsRun) return;
  // The same way in as a drag that starts where the sight stands, so the tape keeps it too.
  TouchLogic* touch = TouchLogic::Instance();
  if (!touch || !touch->SightObj) return;
  // Beginning at the sight's own x and ending at once makes a touch without movement, so the sight
  // stays where it was.
  touch->BeginDragAt(touch->SightObj->transform().localPosition().x);
  touch->EndDrag();
}

// Posts ResumeTouch at most once per hold: the flag is cleared before the event goes out, so a
// hide that happens while it is handled posts nothing more.
void SettingPanel::OnHide(bool animation) {
  UIBase::OnHide(animation);
  if (!holdsRun_) return;
  holdsRun_ = false;
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::ResumeTouch, this);
}

void SettingPanel::RestartGame() {
  PanelTools::PlaySound(MusicName::btn);
  // Cleared before the panels are hidden, otherwise OnHide would hand touch back to the run that
  // is about to be restarted.
  holdsRun_ = false;
  UIManager::Instance()->HideAllPanel(false);
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::Restart, this);
}

void SettingPanel::GoHome() {
  PanelTools::PlaySound(MusicName::btn);
  // The run is being left, so OnHide must not post ResumeTouch when HideAllPanel reaches this
  // panel.
  holdsRun_ = false;
  UIManager::Instance()->HideAllPanel(false);
  // The callback holds a reference instead of the bare pointer, so if the panel is destroyed
  // during the delay it finds nothing and the menu is not opened from here.
  engine::Engine::Get().delays().After(kGoToMainDelay, [self = engine::Ref<SettingPanel>(this)] {
    if (SettingPanel* panel = self.Get()) panel->GoToMain();
  }, engine::Ref<engine::Object>(this));
  // Leaving the first run for the menu ends the tutorial.
  if (PlayerLocalData::IsFirstPlay()) PlayerLocalData::SetIsFirstPlay(false);
}

// Runs after GoHome has hidden the panels, so the main panel shown here is not caught by that
// HideAllPanel call.
void SettingPanel::GoToMain() {
  UIManager::Instance()->ShowPanel(UIType::MAIN, true);
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, this);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::ReScene, this);
}

void SettingPanel::FacebookTouch() {
  PanelTools::PlaySound(MusicName::btn);
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  if (!fb) {
    engine::Log::Error(kTag, "no social login service");
    return;
  }
  // With a player already signed in the button gives its click and does nothing else, so no second
  // login is started.
  if (fb->IsLoggedIn()) return;
  // The answer may come after the panel is gone, so both callbacks carry a reference and check it.
  // The result goes to SignInReward whether the login worked or not, and the button is redrawn
  // when that calls back.
  fb->Login([self = engine::Ref<SettingPanel>(this)](bool ok) {
    SignInReward::Handle(ok, [self] {
      if (SettingPanel* panel = self.Get()) panel->RefreshFbLogin();
    });
  });
}

// Draws the button for either state, so it can be called again after a login or whenever the panel
// refreshes. Without a login service the player counts as signed out.
void SettingPanel::RefreshFbLogin() {
  engine::GameObject* button = FbImage.Get();
  if (!button) return;
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  const bool signedIn = fb && fb->IsLoggedIn();
  // Looks through direct children only and compares whole names, so "Text" does not match
  // "Text_num". A missing child gives null and its part of the update is skipped.
  auto child = [button](const char* name) -> engine::GameObject* {
    for (engine::Transform* c : button->transform().children()) {
      if (c->gameObject()->name() == name) return c->gameObject();
    }
    return nullptr;
  };
  // The coin and its amount advertise the reward for signing in, so they disappear once that is
  // done.
  if (engine::GameObject* coin = child("icon_coin")) coin->SetActive(!signedIn);
  if (engine::GameObject* num = child("Text_num")) num->SetActive(!signedIn);
  auto* name = child("Text") ? child("Text")->GetComponent<engine::Text>() : nullptr;
  auto* icon = child("icon") ? child("icon")->GetComponent<engine::Image>() : nullptr;
  if (!signedIn) {
    if (name) name->SetText("Sign in");
    if (icon) icon->SetSprite("default_avatar_ui");
    return;
  }
  // fb cannot be null here, because signedIn is true only with a service present. An empty name is
  // replaced by "Signed in" so the button is not left blank.
  if (name) name->SetText(fb->GetUserInfo().name.empty() ? "Signed in" : fb->GetUserInfo().name);
  // The avatar may not be available yet; until there is a texture the icon keeps the picture it
  // has.
  if (std::shared_ptr<engine::Sprite> picture = fb->GetAvatarSp(); picture && picture->texture && icon) {
    icon->SetTexture(picture->texture);
  }
}

// ---- render scale -----------------------------------------------------------------------------

namespace {
// In the menu form, between the title and the first strip.
constexpr float kMenuRenderScaleY = 365.0f;
}  // namespace

// At y 365 the row covers nearly the same place as the Music strip of the pause form, at 360. It
// fits only when the strips are lowered, which is why PlacePlayRows hides it during a run.
void SettingPanel::BuildRenderScaleRow(engine::GameObject* frame) {
  engine::GameObject* row = UiFactory::Node("RowRenderScale", frame, {0.0f, kMenuRenderScaleY}, {580.0f, kPlayRowHeight});
  UiFactory::Picture("Bg", row, {0.0f, 0.0f}, {580.0f, kPlayRowHeight}, "ui_row");
  UiFactory::Label("Label", row, {-130.0f, 0.0f}, {300.0f, 56.0f}, "Render scale", 30, glm::vec4(1.0f),
                   engine::TextAnchor::MiddleLeft);
  engine::Button* cycle = UiFactory::HandlerButton("CycleRenderScale", row, {200.0f, 0.0f}, {150.0f, 56.0f}, "btn_blue",
                                                   "Auto", 28, [this] { CycleRenderScale(); });
  if (engine::Transform* label = cycle->gameObject()->transform().Find("Text")) {
    renderScaleText = label->gameObject()->GetComponent<engine::Text>();
  }
  renderScaleRow = row;
}

// The automatic choice is tested first because it is a marker and not a percentage; a choice of 75
// reads "75%".
std::string SettingPanel::RenderScaleLabel(int choice) {
  return choice == engine::RenderScale::kAuto ? "Auto" : std::to_string(choice) + "%";
}

void SettingPanel::RefreshRenderScaleRow() {
  if (engine::Text* text = renderScaleText.Get()) text->SetText(RenderScaleLabel(engine::RenderScale::Get().choice()));
}

void SettingPanel::CycleRenderScale() {
  PanelTools::PlaySound(MusicName::btn);
  engine::RenderScale& scale = engine::RenderScale::Get();
  // Steps on from the player's choice, so Auto takes part in the cycle like the fixed percentages.
  scale.SetChoice(engine::RenderScale::NextChoice(scale.choice()));
  RefreshRenderScaleRow();
}
