#pragma once
#include <array>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Image;
class Text;
struct PointerEventData;
}  // namespace engine

// The settings screen of the menu and, opened from a run, the pause menu with restart and home.
// Four strips set music volume, effect volume, vibration and aiming sensitivity; each value is
// stored and applied as soon as it changes. A preview shooter lets the player feel the
// sensitivity; a row offers the social sign-in. Two more rows switch reduced flashes and open
// the timing screen (its row only in the menu form); in the menu form, one opens the controls page
// and one sets the render scale.
class SettingPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  // Rows sit this much lower in the menu form.
  static constexpr float kMenuFormDrop = 80.0f;

  bool isGameing = false;
  float sensitivity = 0.0f;
  std::array<engine::Ref<engine::GameObject>, 4> fixItems;
  // Recorded when the panel is built.
  std::array<glm::vec3, 4> fixItemPos{};
  engine::Ref<engine::GameObject> restartBtn;
  engine::Ref<engine::GameObject> homeBtn;
  engine::Ref<engine::GameObject> resumeBtn;
  // Sliders: filled bars whose fill is the value, 0 to 1.
  engine::Ref<engine::Image> bgmSlider;
  engine::Ref<engine::Image> soundSlider;
  engine::Ref<engine::Image> shakeSlider;
  engine::Ref<engine::GameObject> bgmTouch;
  engine::Ref<engine::GameObject> soundTouch;
  engine::Ref<engine::GameObject> vibrTouch;
  engine::Ref<engine::GameObject> sensiTouch;
  engine::Ref<engine::GameObject> sensitivityBtn;
  engine::Ref<engine::Text> sensitivityText;
  engine::Ref<engine::GameObject> shoter;
  engine::Ref<engine::GameObject> shooterTouch;
  engine::Ref<engine::GameObject> moveMin;
  engine::Ref<engine::GameObject> moveMax;
  float minX = -300.0f;
  float maxX = 300.0f;
  glm::vec2 touchPoint{0.0f};
  engine::Ref<engine::GameObject> FbImage;
  engine::Ref<engine::Text> addCoinText;
  engine::Ref<engine::Text> titleText;
  // The reduced-flashes switch (both forms) and the timing row with the calibration (menu form).
  engine::Ref<engine::GameObject> flashesRow;
  engine::Ref<engine::Text> flashesText;
  engine::Ref<engine::GameObject> timingRow;
  engine::Ref<engine::Text> timingText;
  // The row of the note flight (how long a note flies, in steps) and the controls page (menu form).
  engine::Ref<engine::GameObject> controlsRow;
  engine::Ref<engine::Text> noteSpeedText;
  // The 3D scene's resolution (menu form): Auto, 100%, 75%, 50%, one after another.
  engine::Ref<engine::GameObject> renderScaleRow;
  engine::Ref<engine::Text> renderScaleText;

  void Start() override;
  // Closing the pause form, whatever closes it (its button, the back key), gives the run back its
  // touch; leaving the run (restart, home) does not.
  void OnHide(bool animation) override;
  void SetIsGameing(bool value);
  void RefreshUI() override;

  void RestartGame();
  void GoHome();
  void GoToMain();
  void CloseClick();
  // The pause form's Resume: closes the form and counts the run back in, as a drag would.
  void ResumeClick();
  void FacebookTouch();
  void RefreshFbLogin();

  void SetBGMValue();
  void SetSoundsValue();
  void SetShakeValue();
  void ChangeSensitivity(float value);
  void ToggleReducedFlashes();
  void OpenCalibration();
  void OpenControls();
  // The next step of the note flight (PlaySettings::kNoteFlightSteps, after the last the first).
  void CycleNoteSpeed();
  // "1.5 s".
  static std::string NoteFlightLabel(int ms);
  // The reduced-flashes switch and the offsets shown as they are stored.
  void RefreshPlayRows();
  void CycleRenderScale();
  void RefreshRenderScaleRow();
  // "Auto", or the percentage ("75%").
  static std::string RenderScaleLabel(int choice);

  void BgmOnBeginDrag(engine::PointerEventData& eventData);
  void BgmOnDrag(engine::PointerEventData& eventData);
  void SoundOnBeginDrag(engine::PointerEventData& eventData);
  void SoundOnDrag(engine::PointerEventData& eventData);
  void VibrOnBeginDrag(engine::PointerEventData& eventData);
  void VibrOnDrag(engine::PointerEventData& eventData);
  void SensiOnBeginDrag(engine::PointerEventData& eventData);
  void SensiOnDrag(engine::PointerEventData& eventData);
  // A slider moved by the keys or the controller: `direction` -1 lowers it a step, 1 raises it.
  void StepStrip(engine::GameObject* strip, int direction);
  void ShotOnBeginDrag(engine::PointerEventData& eventData);
  void ShotOnDrag(engine::PointerEventData& eventData);

  // The screen point in the object's local space (centre origin).
  glm::vec2 ChangeToLocalPos(engine::GameObject* obj, glm::vec2 screenPoint) const;
  // The value of a local point along the object's width: 0 at its left edge, 1 at its right,
  // snapped to the ends within a thousandth.
  float GetValueFromTouch(engine::GameObject* obj, glm::vec2 localPos) const;

 private:
  float ValueAt(engine::GameObject* strip, const engine::PointerEventData& eventData) const;
  void PlaceSensitivityKnob(float value);
  void BuildPlayRows(engine::GameObject* frame);
  void BuildRenderScaleRow(engine::GameObject* frame);
  void PlacePlayRows();
  bool started_ = false;
  // The pause form is up over a paused run that waits for it to close.
  bool holdsRun_ = false;
};
