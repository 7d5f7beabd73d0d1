/*
 * Measures how late the player's taps fall against a looping click track and stores the result as
 * the audio offset; both offsets can also be set by hand. RefreshUI resets the measurement and
 * starts the clicks, OnTap passes the heard time of each tap to calibration_, and its verdict
 * decides whether the offset is stored. Sliders, step buttons and the typed field write straight
 * to PlaySettings, and ShowOffsets then reads the values back into the widgets. The menu music is
 * paused while the clicks run, so StartClicks has to be followed by StopClicks, which OnHide sees
 * to.
 */
#include "ui/CalibrationPanel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
#include "player/PlaySettings.h"
#include "ui/PanelTools.h"
#include "ui/SettingPanel.h"
#include "ui/TouchStrip.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr const char* kTag = "Calibration";
constexpr int kClickRate = 22050;
// A multiple of four, so that the accent on each fourth click stays regular across the loop point.
constexpr int kClicksPerLoop = 8;
constexpr float kClickVolume = 0.8f;
constexpr float kStripWidth = 300.0f;
constexpr int kTapsShown = 6;
constexpr size_t kDeviceNameShown = 36;
const glm::vec4 kDim(0.75f, 0.8f, 0.95f, 1.0f);
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);

// The sign is written for positive values too, and zero reads "+0 ms".
std::string Signed(int ms) { return fmt::format("{:+d} ms", ms); }

// A row with its label, a strip the pointer sets and the value beside it; returns the strip.
engine::GameObject* OffsetRow(engine::GameObject* frame, const std::string& name, float y, const std::string& label,
                              engine::Ref<engine::GameObject>* knob, engine::Ref<engine::Text>* value) {
  engine::GameObject* row = UiFactory::Node(name, frame, {0.0f, y}, {580.0f, 80.0f});
  UiFactory::Picture("Bg", row, {0.0f, 0.0f}, {580.0f, 80.0f}, "ui_row");
  UiFactory::Label("Label", row, {-210.0f, 0.0f}, {140.0f, 60.0f}, label, 30, glm::vec4(1.0f),
                   engine::TextAnchor::MiddleLeft);
  // Fully transparent, it is there to take the pointer over an area taller than the visible track.
  // The pictures on it give up their raycasts so that a press on the knob or track still reaches
  // the strip.
  engine::Image* strip = UiFactory::Picture(name + "Strip", row, {20.0f, 0.0f}, {kStripWidth, 70.0f}, "white",
                                            glm::vec4(0.0f));
  UiFactory::Picture("Track", strip->gameObject(), {0.0f, 0.0f}, {kStripWidth + 8.0f, 30.0f}, "ui_bar")
      ->SetRaycastTarget(false);
  // The middle mark: no offset.
  UiFactory::Picture("Zero", strip->gameObject(), {0.0f, 0.0f}, {4.0f, 36.0f}, "white", kDim)->SetRaycastTarget(false);
  engine::Image* k = UiFactory::Picture("Knob", strip->gameObject(), {0.0f, 0.0f}, {40.0f, 40.0f}, "circle", kGold);
  k->SetRaycastTarget(false);
  *knob = k->gameObject();
  *value = UiFactory::Label("Value", row, {230.0f, 0.0f}, {110.0f, 40.0f}, "", 26, kDim);
  return strip->gameObject();
}
}  // namespace

// Builds one loop of eight short decaying tones with silence between them. The first and fifth are
// louder and higher, which gives the player a beat to follow.
std::shared_ptr<engine::AudioClip> CalibrationPanel::MakeClickTrack() {
  // Whole samples per click. The clip is an exact multiple of this, so the gap across the loop
  // point equals the others.
  const int period = kClickRate * OffsetCalibration::kClickPeriodMs / 1000;
  std::vector<float> pcm(static_cast<size_t>(period) * kClicksPerLoop, 0.0f);
  // 30 ms at 22050 Hz is 661 samples after the division drops the half. The click period must be
  // at least this long, or the last tone would be written past the end of the buffer.
  const int tick = kClickRate * 30 / 1000;
  for (int c = 0; c < kClicksPerLoop; ++c) {
    const float gain = c % 4 == 0 ? 0.9f : 0.55f;
    const double pitch = c % 4 == 0 ? 1760.0 : 1320.0;
    for (int i = 0; i < tick; ++i) {
      const double s = static_cast<double>(i) / kClickRate;
      // The sine starts at 0 and the decay leaves about 1% of the volume after 30 ms (e to the
      // power of -4.5), so the tone neither starts nor stops with an audible jump.
      pcm[static_cast<size_t>(c * period + i)] =
          static_cast<float>(gain * std::sin(2.0 * M_PI * pitch * s) * std::exp(-s * 150.0));
    }
  }
  return engine::AudioClip::Create("calibration_clicks", kClickRate, 1, std::move(pcm));
}

engine::GameObject* CalibrationPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<CalibrationPanel>("CalibrationPanel", parent, {640.0f, 1000.0f});
  CalibrationPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  using Data = engine::PointerEventData;

  UiFactory::Label("Title", frame, {0.0f, 445.0f}, {440.0f, 70.0f}, "Timing", 48)->SetFontStyle(engine::FontStyle::Bold);
  UiFactory::Label("Hint", frame, {0.0f, 375.0f}, {580.0f, 40.0f}, "Tap on each click: pad, Space or mouse",
                   24, kDim);
  panel->deviceText = UiFactory::Label("Device", frame, {0.0f, 335.0f}, {580.0f, 34.0f}, "", 22, kDim);

  engine::Image* pad = UiFactory::Picture("TapPad", frame, {0.0f, 200.0f}, {560.0f, 200.0f}, "ui_panel_light");
  panel->tapPad = pad->gameObject();
  // The tap is taken on the strip's onBegin, without waiting for a release, which would add the
  // length of the press to the measured time.
  pad->gameObject()->AddComponent<TouchStrip>()->onBegin = [panel](Data&) { panel->OnTap(); };
  UiFactory::Label("Text", pad->gameObject(), {0.0f, 20.0f}, {400.0f, 80.0f}, "Tap", 60)
      ->SetFontStyle(engine::FontStyle::Bold);
  panel->progressText = UiFactory::Label("Progress", pad->gameObject(), {0.0f, -60.0f}, {480.0f, 40.0f}, "", 26, kDim);

  panel->tapsText = UiFactory::Label("Taps", frame, {0.0f, 70.0f}, {580.0f, 40.0f}, "", 28);
  panel->resultText = UiFactory::Label("Result", frame, {0.0f, 22.0f}, {580.0f, 44.0f}, "", 28, kGold);

  engine::GameObject* audio = OffsetRow(frame, "AudioOffset", -65.0f, "Audio", &panel->audioKnob, &panel->audioText);
  panel->audioStrip = audio;
  // Begin and drag share one handler, so a plain press on the strip already moves the knob there.
  audio->AddComponent<TouchStrip>()->onBegin = [panel](Data& e) { panel->AudioOnDrag(e); };
  audio->GetComponent<TouchStrip>()->onDrag = [panel](Data& e) { panel->AudioOnDrag(e); };
  engine::GameObject* visual = OffsetRow(frame, "VisualOffset", -150.0f, "Visual", &panel->visualKnob, &panel->visualText);
  panel->visualStrip = visual;
  visual->AddComponent<TouchStrip>()->onBegin = [panel](Data& e) { panel->VisualOnDrag(e); };
  visual->GetComponent<TouchStrip>()->onDrag = [panel](Data& e) { panel->VisualOnDrag(e); };
  UiFactory::Label("VisualHint", frame, {0.0f, -212.0f}, {580.0f, 34.0f}, "Visual: notes drawn earlier (+) or later (-)",
                   22, kDim);
  // Fills in offsetField, which RefreshUI and Update read later.
  panel->BuildTypedRow(frame);

  UiFactory::HandlerButton("RestartCalibration", frame, {-140.0f, -400.0f}, {240.0f, 90.0f}, "btn_orange", "Again", 34,
                           [panel] { panel->RestartCalibration(); });
  UiFactory::HandlerButton("CloseCalibration", frame, {140.0f, -400.0f}, {240.0f, 90.0f}, "btn_green", "Done", 34,
                           [panel] { panel->CloseCalibration(); });
  parts.root->SetActive(false);
  return parts.root;
}

// The audio offset typed or stepped: a row of its own under the sliders.
void CalibrationPanel::BuildTypedRow(engine::GameObject* frame) {
  engine::GameObject* row = UiFactory::Node("TypedOffset", frame, {0.0f, -290.0f}, {580.0f, 80.0f});
  UiFactory::Picture("Bg", row, {0.0f, 0.0f}, {580.0f, 80.0f}, "ui_row");
  UiFactory::Label("Label", row, {-175.0f, 0.0f}, {210.0f, 60.0f}, "Audio ms", 30, glm::vec4(1.0f),
                   engine::TextAnchor::MiddleLeft);
  UiFactory::HandlerButton("AudioOffsetDown", row, {20.0f, 0.0f}, {70.0f, 60.0f}, "btn_blue", "-", 38,
                           [this] { AudioOffsetDown(); });
  // The whole box is the button that gives the field its focus; the text inside gives up its
  // raycasts so that it does not catch the click.
  engine::Button* box = UiFactory::HandlerButton("TypeAudioOffset", row, {130.0f, 0.0f}, {130.0f, 60.0f}, "white", "", 0,
                                                 [this] { TypeAudioOffset(); }, glm::vec4(0.02f, 0.03f, 0.1f, 0.75f));
  auto* field = box->gameObject()->AddComponent<engine::InputField>();
  engine::Text* text = UiFactory::Label("Field", box->gameObject(), {0.0f, 0.0f}, {120.0f, 50.0f}, "", 28);
  text->SetRaycastTarget(false);
  field->textComponent = text;
  field->placeholder = "ms";
  // The listener holds a Ref and checks it, so a submit after the panel is gone does nothing.
  field->onSubmit.AddListener([self = engine::Ref<CalibrationPanel>(this)](const std::string& typed) {
    if (CalibrationPanel* panel = self.Get()) panel->ApplyTypedOffset(typed);
  });
  offsetField = field;
  UiFactory::HandlerButton("AudioOffsetUp", row, {240.0f, 0.0f}, {70.0f, 60.0f}, "btn_blue", "+", 38,
                           [this] { AudioOffsetUp(); });
}

void CalibrationPanel::RefreshUI() {
  std::string device = PlaySettings::DeviceName();
  // Keeps the line within 36: a name of 40 is cut to its first 33 plus three dots.
  if (device.size() > kDeviceNameShown) device = device.substr(0, kDeviceNameShown - 3) + "...";
  // Has to be set before ShowTaps, which picks its texts by it. Without an output there is nothing
  // to tap to, but the offsets can still be set by hand.
  measuring_ = PlaySettings::HasSoundOutput();
  PanelTools::SetText(deviceText, measuring_ ? "Output: " + device : "Output: none (" + device + ")");
  calibration_.Reset();
  ShowTaps();
  ShowOffsets();
  if (measuring_) StartClicks();
}

// However the screen closes (Done or the back key), the settings below show what it stored.
void CalibrationPanel::OnHide(bool animation) {
  // The clicks loop, so they would go on after the screen closes unless stopped here. This also
  // brings the menu music back.
  StopClicks();
  if (engine::InputField* field = offsetField.Get()) field->Blur();
  UIBase::OnHide(animation);
  if (auto* settings = UIManager::Instance()->GetPanel<SettingPanel>(UIType::SETTING)) settings->RefreshPlayRows();
}

bool CalibrationPanel::clicking() const {
  engine::AudioSource* source = clicks_.Get();
  return source && source->isPlaying();
}

// The time comes from heardTime in seconds and is handed to OffsetCalibration in milliseconds.
// Without a source it is 0, a case OnTap has already ruled out.
double CalibrationPanel::HeardClickMs() const {
  engine::AudioSource* source = clicks_.Get();
  return source ? source->heardTime() * 1000.0 : 0.0;
}

void CalibrationPanel::StartClicks() {
  AudioManager* audio = AudioManager::HasInstance() ? AudioManager::Instance() : nullptr;
  // The menu music waits while the clicks play (and comes back when they stop).
  if (audio && audio->BGM && audio->BGM->isPlaying()) {
    // The flag is set here but not cleared when the music is silent. On "Again" during a
    // measurement the music is already paused, and clearing the flag would keep it from coming
    // back.
    bgmWasPlaying_ = true;
    audio->PauseBGM();
  }
  // The source and its track are made on the first start and used again after that.
  if (!clicks_.Get()) {
    auto* source = gameObject()->AddComponent<engine::AudioSource>();
    source->SetClip(MakeClickTrack());
    source->SetLoop(true);
    source->SetVolume(kClickVolume);
    clicks_ = engine::Ref<engine::AudioSource>(source);
  }
  // Stopped first, because "Again" can be pressed while the clicks still run and the measurement
  // should begin with a fresh start of the track.
  clicks_.Get()->Stop();
  clicks_.Get()->Play();
}

// Steps from the stored value, not from the text in the field, so a half-typed number does not
// matter.
void CalibrationPanel::AudioOffsetDown() {
  PanelTools::PlaySound(MusicName::btn);
  PlaySettings::SetAudioOffsetMs(PlaySettings::AudioOffsetMs() - kTypedStepMs);
  ShowOffsets();
}

void CalibrationPanel::AudioOffsetUp() {
  PanelTools::PlaySound(MusicName::btn);
  PlaySettings::SetAudioOffsetMs(PlaySettings::AudioOffsetMs() + kTypedStepMs);
  ShowOffsets();
}

// Emptied so that typing starts a new number instead of adding to the old one. While the field has
// the focus, ShowOffsets leaves its text alone.
void CalibrationPanel::TypeAudioOffset() {
  if (engine::InputField* field = offsetField.Get()) {
    field->SetText("");
    field->Focus();
  }
}

// Takes what was submitted in the field. Text that does not parse changes no setting: the allowed
// range is shown and the field goes back to the stored offset.
void CalibrationPanel::ApplyTypedOffset(const std::string& text) {
  const std::optional<int> ms = PlaySettings::ParseOffsetMs(text);
  // Must come before ShowOffsets on both ways out, since that skips a field with the focus and the
  // typed text would stay.
  if (engine::InputField* field = offsetField.Get()) field->Blur();
  if (!ms) {
    engine::Log::Infof(kTag, "typed offset refused: not a whole number of ms");
    PanelTools::SetText(resultText, fmt::format("Type whole ms, {} to {}", PlaySettings::kMinOffsetMs,
                                                Signed(PlaySettings::kMaxOffsetMs)));
    ShowOffsets();
    return;
  }
  PlaySettings::SetAudioOffsetMs(*ms);
  PanelTools::SetText(resultText, "Audio offset set to " + Signed(*ms));
  ShowOffsets();
}

// Music is resumed only if StartClicks paused it. Clearing the flag makes a second call harmless:
// a finished measurement stops the clicks, and closing the screen stops them again.
void CalibrationPanel::StopClicks() {
  if (engine::AudioSource* source = clicks_.Get()) source->Stop();
  if (bgmWasPlaying_ && AudioManager::HasInstance()) AudioManager::Instance()->PlayBGM();
  bgmWasPlaying_ = false;
}

void CalibrationPanel::Update() {
  // Space types into the offset field while it has the focus.
  engine::InputField* field = offsetField.Get();
  if (field && field->isFocused()) return;
  if (engine::Input::GetKeyDown(engine::KeyCode::Space)) OnTap();
}

// Ignored unless the clicks are playing, so taps before the start, after the end or without an
// output do not count.
void CalibrationPanel::OnTap() {
  engine::AudioSource* source = clicks_.Get();
  if (!measuring_ || !source || !source->isPlaying()) return;
  const std::optional<int> offset = calibration_.Tap(HeardClickMs());
  // No value means the calibration did not take this tap as a measurement, so there is nothing new
  // to show or store.
  if (!offset) return;
  if (calibration_.Done()) {
    const OffsetCalibration::Verdict verdict = calibration_.Result();
    if (verdict.status == OffsetCalibration::Status::Set) {
      // A verdict of Set is relied on to carry an offset, which is why it is read without a check
      // here but with a fallback in the refused case.
      PlaySettings::SetAudioOffsetMs(*verdict.offsetMs);
      engine::Log::Infof(kTag, "audio offset {} ms (spread {} ms) for output \"{}\"", *verdict.offsetMs,
                         verdict.spreadMs.value_or(0), PlaySettings::DeviceName());
    } else {
      engine::Log::Infof(kTag, "taps refused ({}): median {} ms, spread {} ms; the offset stays {} ms", verdict.reason,
                         verdict.offsetMs.value_or(0), verdict.spreadMs.value_or(0), PlaySettings::AudioOffsetMs());
    }
    // Also closes the measurement to further taps, because OnTap returns while the source is
    // silent. "Again" opens it anew.
    StopClicks();
    ShowOffsets();
  }
  ShowTaps();
}

// Draws the progress, the latest taps and the result from calibration_, and changes nothing in it.
// It is called after a reset as well as after a tap.
void CalibrationPanel::ShowTaps() {
  if (!measuring_) {
    PanelTools::SetText(progressText, "Set the offset below");
    PanelTools::SetText(tapsText, "No sound output: cannot measure");
    PanelTools::SetText(resultText, "");
    return;
  }
  // Warm-up taps are part of the number shown, so the player sees how many taps are really needed.
  const int total = OffsetCalibration::kWarmupTaps + OffsetCalibration::kCountedTaps;
  const bool refused = calibration_.Result().status == OffsetCalibration::Status::Refused;
  // TapCount is the number already made, so one is added to name the tap to come: none made reads
  // "Tap 1".
  PanelTools::SetText(progressText, calibration_.Done() ? (refused ? "Try again" : "Done")
                                                        : fmt::format("Tap {} of {}", calibration_.TapCount() + 1, total));
  const std::vector<int>& all = calibration_.Offsets();
  std::string taps;
  // Starts at the sixth offset from the end: with 10 offsets i runs from 4 to 9. The size is
  // compared first because the subtraction is unsigned and would wrap round with fewer than six.
  for (size_t i = all.size() > kTapsShown ? all.size() - kTapsShown : 0; i < all.size(); ++i) {
    taps += (taps.empty() ? "" : "  ") + fmt::format("{:+d}", all[i]);
  }
  PanelTools::SetText(tapsText, taps.empty() ? "Your taps in ms: + late, - early" : taps);
  const std::optional<int> median = calibration_.Median();
  if (calibration_.Done()) {
    ShowVerdict();
  } else {
    PanelTools::SetText(resultText, median ? "Median so far " + Signed(*median) : "");
  }
}

// Tells the refusals apart by the reason text, so "spread" has to match what OffsetCalibration
// writes. Another reason is shown as too few taps.
void CalibrationPanel::ShowVerdict() {
  const OffsetCalibration::Verdict v = calibration_.Result();
  if (v.status == OffsetCalibration::Status::Set) {
    PanelTools::SetText(resultText, "Audio offset set to " + Signed(v.offsetMs.value_or(0)));
  } else if (v.reason == "spread") {
    PanelTools::SetText(resultText, fmt::format("Too uneven: spread {} ms (most {}), not set", v.spreadMs.value_or(0),
                                                OffsetCalibration::kMaxSpreadMs));
  } else {
    PanelTools::SetText(resultText, "Too few taps: not set");
  }
}

// Brings the labels, both knobs and the typed field in line with PlaySettings. Whatever changes an
// offset calls it afterwards, so the screen shows the value as stored.
void CalibrationPanel::ShowOffsets() {
  const PlaySettings::Values v = PlaySettings::Current();
  PanelTools::SetText(audioText, Signed(v.audioOffsetMs));
  PanelTools::SetText(visualText, Signed(v.visualOffsetMs));
  PlaceKnob(audioKnob.Get(), audioStrip.Get(), v.audioOffsetMs);
  PlaceKnob(visualKnob.Get(), visualStrip.Get(), v.visualOffsetMs);
  engine::InputField* field = offsetField.Get();
  // Skipped while the player types, or the number being entered would be overwritten.
  if (field && !field->isFocused()) field->SetText(fmt::format("{:+d}", v.audioOffsetMs));
}

// The lowest offset lies at the strip's left edge and the highest at its right. On a strip 300
// wide, a quarter of the way up the range gives -150 + 75 = -75. The fixed "Zero" mark is in the
// middle, so it fits 0 ms only while the two limits are equally far from zero.
void CalibrationPanel::PlaceKnob(engine::GameObject* knob, engine::GameObject* strip, int ms) {
  auto* rect = strip ? strip->GetComponent<engine::RectTransform>() : nullptr;
  if (!knob || !rect) return;
  const float w = rect->rect().width;
  const float fraction = static_cast<float>(ms - PlaySettings::kMinOffsetMs) /
                         static_cast<float>(PlaySettings::kMaxOffsetMs - PlaySettings::kMinOffsetMs);
  glm::vec3 p = knob->transform().localPosition();
  knob->transform().SetLocalPosition({-w / 2.0f + w * fraction, p.y, p.z});
}

// The reverse of PlaceKnob, with the local x counted from the strip's centre: on a width of 300, x
// = 75 gives 0.25 + 0.5 = 0.75 of the range. A pointer beyond an end counts as that end. A missing
// or zero-width strip gives 0, which also avoids a division by zero.
int CalibrationPanel::OffsetAt(engine::GameObject* strip, const engine::PointerEventData& eventData) const {
  auto* rect = strip ? strip->GetComponent<engine::RectTransform>() : nullptr;
  if (!rect || rect->rect().width <= 0.0f) return 0;
  const glm::vec2 local =
      engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, eventData.position).value_or(glm::vec2(0.0f));
  const float fraction = std::clamp(local.x / rect->rect().width + 0.5f, 0.0f, 1.0f);
  const float span = static_cast<float>(PlaySettings::kMaxOffsetMs - PlaySettings::kMinOffsetMs);
  return PlaySettings::ClampOffset(static_cast<int>(std::lround(PlaySettings::kMinOffsetMs + fraction * span)));
}

void CalibrationPanel::AudioOnDrag(engine::PointerEventData& eventData) {
  PlaySettings::SetAudioOffsetMs(OffsetAt(audioStrip.Get(), eventData));
  ShowOffsets();
}

void CalibrationPanel::VisualOnDrag(engine::PointerEventData& eventData) {
  PlaySettings::SetVisualOffsetMs(OffsetAt(visualStrip.Get(), eventData));
  ShowOffsets();
}

// Throws away the taps made so far but not the stored offset, which stays until a new verdict or a
// change by hand.
void CalibrationPanel::RestartCalibration() {
  if (AudioManager::HasInstance()) AudioManager::Instance()->PlaySound(MusicName::btn);
  calibration_.Reset();
  ShowTaps();
  if (measuring_) StartClicks();
}

// Just hides the panel; stopping the clicks and refreshing the settings rows are left to OnHide,
// so the back key gets them too.
void CalibrationPanel::CloseCalibration() {
  if (AudioManager::HasInstance()) AudioManager::Instance()->PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::CALIBRATION, true);
}
