#pragma once
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "player/OffsetCalibration.h"
#include "ui/UIBase.h"

namespace engine {
class AudioClip;
class AudioSource;
class GameObject;
class InputField;
class Text;
struct PointerEventData;
}  // namespace engine

// The timing screen, opened from the settings: the player taps along to a click track (on the
// pad, with Space or a mouse button) and sees each tap's offset; the median of the taps after the
// first few becomes the audio offset of the current output device, unless the taps spread too
// widely to trust it (the screen says so and keeps the offset). Without a sound output nothing is
// measured. Two sliders set the audio offset and the visual offset by hand (-200 to +200 ms), and
// the audio offset can be typed or stepped.
class CalibrationPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);
  // The click track: a tick at every period, the first of every four louder; loops seamlessly.
  static std::shared_ptr<engine::AudioClip> MakeClickTrack();

  void Update() override;
  void RefreshUI() override;
  void OnHide(bool animation) override;

  // One tap, at what the player hears of the click track now.
  void OnTap();
  void RestartCalibration();
  void CloseCalibration();
  void AudioOnDrag(engine::PointerEventData& eventData);
  void VisualOnDrag(engine::PointerEventData& eventData);
  // The typed audio offset: -/+ buttons step it, the field takes a number (Enter applies it).
  void AudioOffsetDown();
  void AudioOffsetUp();
  void TypeAudioOffset();
  void ApplyTypedOffset(const std::string& text);
  static constexpr int kTypedStepMs = 5;

  // Whether the clicks can be heard: without it the screen does not measure.
  bool measuring() const { return measuring_; }

  const OffsetCalibration& calibration() const { return calibration_; }
  bool clicking() const;
  // Milliseconds of the click track the player hears now (it loops every few seconds).
  double HeardClickMs() const;

  engine::Ref<engine::GameObject> tapPad;
  engine::Ref<engine::GameObject> audioStrip;
  engine::Ref<engine::GameObject> visualStrip;
  engine::Ref<engine::GameObject> audioKnob;
  engine::Ref<engine::GameObject> visualKnob;
  engine::Ref<engine::Text> deviceText;
  engine::Ref<engine::Text> progressText;
  engine::Ref<engine::Text> tapsText;
  engine::Ref<engine::Text> resultText;
  engine::Ref<engine::Text> audioText;
  engine::Ref<engine::Text> visualText;
  engine::Ref<engine::InputField> offsetField;

 private:
  void StartClicks();
  void StopClicks();
  void ShowTaps();
  void ShowOffsets();
  int OffsetAt(engine::GameObject* strip, const engine::PointerEventData& eventData) const;
  static void PlaceKnob(engine::GameObject* knob, engine::GameObject* strip, int ms);

  void ShowVerdict();
  void BuildTypedRow(engine::GameObject* frame);
  OffsetCalibration calibration_;
  bool measuring_ = false;
  engine::Ref<engine::AudioSource> clicks_;
  bool bgmWasPlaying_ = false;
};
