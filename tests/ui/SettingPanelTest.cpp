/*
 * Drives the settings panel through its two forms: the pause form, reached by starting a run and
 * pressing pause, and the menu form, opened with SetIsGameing(false). Each test opens the panel,
 * waits out the opening animation, then taps strips, presses buttons or hands drag events straight
 * to the panel's handlers. Results are read back from the panel's widgets, from PlayerLocalData
 * and from the running game. A listener on ResumeTouch counts resumes, which tells closing over a
 * run from closing over the menu.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/AudioManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "gameplay/Run.h"
#include "gameplay/RunPanelsFixture.h"
#include "player/PlayerLocalData.h"
#include "ui/SettingPanel.h"

namespace {

// Has no behaviour; it is the component under which the fixture registers its event listener.
class Probe : public engine::Component {};

class SettingPanelTest : public RunPanelsFixture {
 protected:
  // The panel's opening animation; a press and release during it land on a growing frame.
  static constexpr double kOpening = 0.4;
  // The base fixture has to be set up first, since creating the probe and registering the listener
  // come on top of the scene it builds.
  void SetUp() override {
    RunPanelsFixture::SetUp();
    probe = engine::GameObject::Create("Probe")->AddComponent<Probe>();
    // The callback writes to this fixture's counter, so a test can tell from resumes whether
    // closing the panel raised the event, and how many times.
    EventManager<GameSceneEvent>::AddListener(GameSceneEvent::ResumeTouch, probe,
                                              [this](engine::Component*) { ++resumes; });
  }
  SettingPanel* Panel() const { return ui->GetPanel<SettingPanel>(UIType::SETTING); }
  // A run started and paused with the pause button.
  SettingPanel* PauseARun() {
    Play(Song("normal", 3));
    Start();
    game->ClickPauseBtn();
    // Without this wait a tap would be aimed at a strip that is still changing size, and the
    // stored value would be off.
    runner.RunFor(kOpening);
    return Panel();
  }
  // A menu-form panel, as the menu's settings button opens it.
  SettingPanel* OpenFromMenu() {
    ui->ShowPanel(UIType::SETTING, true);
    // The form is chosen after ShowPanel, because Panel() fetches the panel from the UI manager.
    Panel()->SetIsGameing(false);
    runner.RunFor(kOpening);
    return Panel();
  }
  // Builds an event at localX units from the strip's own origin, converted to the screen position
  // a real pointer would report. The tests pass it directly to the panel's handlers, so no event
  // system frame is involved.
  static engine::PointerEventData At(engine::GameObject* strip, float localX) {
    engine::PointerEventData data;
    data.position = ScreenAt(strip, {localX, 0.0f});
    return data;
  }
  static float X(const engine::Ref<engine::GameObject>& object) { return object.Get()->transform().localPosition().x; }

  Probe* probe = nullptr;
  int resumes = 0;
};

TEST_F(SettingPanelTest, PauseFormSilencesEffectsAtOnceAndClosingResumesTheRun) {
  AudioManager* audio = AudioManager::Instance();
  // Gives audioDict an entry before the volume changes. With an empty map the loop over the
  // sources would pass without checking anything.
  audio->PlaySound("passGold");  // an effect source already playing
  SettingPanel* panel = PauseARun();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(ui->IsActive(UIType::SETTING));
  EXPECT_TRUE(panel->isGameing);
  EXPECT_FALSE(game->IsPlay);
  EXPECT_FALSE(game->IsCanTouch);
  EXPECT_TRUE(panel->restartBtn.Get()->activeSelf());
  EXPECT_TRUE(panel->homeBtn.Get()->activeSelf());
  for (size_t i = 0; i < panel->fixItems.size(); ++i) {
    EXPECT_EQ(panel->fixItems[i].Get()->transform().localPosition(), panel->fixItemPos[i]) << i;
  }

  // A tap this close to the left end snaps to 0, so the exact comparisons below hold.
  TapStrip(panel->soundTouch.Get(), 0.0005f);
  EXPECT_FLOAT_EQ(PlayerLocalData::SoundsVolume(), 0.0f);
  EXPECT_FLOAT_EQ(panel->soundSlider.Get()->fillAmount(), 0.0f);
  ASSERT_FALSE(audio->audioDict.empty());
  // Sources that were already playing must take the new volume too, not just sounds started later.
  for (const auto& [name, source] : audio->audioDict) EXPECT_FLOAT_EQ(source->volume(), 0.0f) << name;

  // The drag that would resume waits until the panel closes.
  touch->BeginDragAt(0.0f);
  EXPECT_FALSE(game->IsPlay);
  Press(UIType::SETTING, "CloseClick");
  // The resume event comes with the press itself, while the panel is still on its way out; it is
  // gone after the half second below.
  EXPECT_EQ(resumes, 1);
  EXPECT_TRUE(game->IsCanTouch);
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::SETTING));
  EXPECT_TRUE(ui->StackTypes().empty());
  touch->BeginDragAt(0.0f);
  // The drag does not restart play by itself: the resume count has to run out first, and the extra
  // tenth of a second carries the clock past its end.
  runner.RunFor(GameManager::kResumeCount + 0.1);
  EXPECT_TRUE(game->IsPlay);

  // A hit sound made after the change plays silent too.
  Perfect();
  ASSERT_TRUE(audio->audioDict.count("passGold"));
  EXPECT_FLOAT_EQ(audio->audioDict.at("passGold")->volume(), 0.0f);
}

TEST_F(SettingPanelTest, MenuFormDropsTheRowsHidesTheRunButtonsAndClosesWithoutResuming) {
  SettingPanel* panel = OpenFromMenu();
  EXPECT_FALSE(panel->isGameing);
  EXPECT_FALSE(panel->restartBtn.Get()->activeSelf());
  EXPECT_FALSE(panel->homeBtn.Get()->activeSelf());
  for (size_t i = 0; i < panel->fixItems.size(); ++i) {
    const glm::vec3 p = panel->fixItems[i].Get()->transform().localPosition();
    // Without the run buttons the remaining rows sit lower by a fixed amount, measured from the
    // positions kept in fixItemPos. The pause form test expects the same rows exactly at those
    // positions.
    EXPECT_FLOAT_EQ(p.y, panel->fixItemPos[i].y - SettingPanel::kMenuFormDrop) << i;
  }
  Press(UIType::SETTING, "CloseClick");
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::SETTING));
  // There is no run under the menu form, so closing it must not raise the event that gives touch
  // back to one.
  EXPECT_EQ(resumes, 0);
}

TEST_F(SettingPanelTest, StripValuesSnapToTheirEnds) {
  SettingPanel* panel = OpenFromMenu();
  engine::GameObject* strip = panel->bgmTouch.Get();
  const float w = engine::RectTransform::Of(strip)->rect().width;
  struct Case {
    float fraction;
    float value;
  };
  // The pairs fix where snapping begins: 0.9995 becomes 1 and 0.0005 becomes 0, while 0.998 is
  // kept as it is.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{0.9995f, 1.0f}, Case{0.0005f, 0.0f},
                        Case{0.25f, 0.25f}, Case{0.998f, 0.998f}}) {
    // Local x runs from -w/2 to w/2 about the strip's centre. On a strip 400 wide, fraction 0.25
    // is -200 + 100 = -100.
    EXPECT_NEAR(panel->GetValueFromTouch(strip, {-w / 2.0f + c.fraction * w, 0.0f}), c.value, 1e-5f) << c.fraction;
  }
  // A real tap stores the music volume.
  TapStrip(strip, 0.25f);
  EXPECT_NEAR(PlayerLocalData::BgmVolume(), 0.25f, 0.01f);
  EXPECT_NEAR(panel->bgmSlider.Get()->fillAmount(), 0.25f, 0.01f);
}

TEST_F(SettingPanelTest, VibrationFollowsADragOnlyInStepsOfMoreThanATenth) {
  SettingPanel* panel = OpenFromMenu();
  engine::GameObject* strip = panel->vibrTouch.Get();
  const float w = engine::RectTransform::Of(strip)->rect().width;
  auto atFraction = [&](float f) { return At(strip, -w / 2.0f + f * w); };

  engine::PointerEventData first = atFraction(0.5f);
  panel->VibrOnBeginDrag(first);
  EXPECT_EQ(PlayerLocalData::Vibration(), 50);
  // Each position is compared with the applied value 50, not with the previous drag position. The
  // differences are 5, 8 and 5, all too small. The move from 0.58 to 0.45 is 0.13 and would have
  // applied if it were measured from the last event.
  for (float f : {0.55f, 0.58f, 0.45f}) {
    engine::PointerEventData step = atFraction(f);
    panel->VibrOnDrag(step);
    EXPECT_EQ(PlayerLocalData::Vibration(), 50) << f;
  }
  engine::PointerEventData far = atFraction(0.72f);
  // 72 is 22 away from the applied 50, which is more than a tenth of the range, so this step goes
  // through.
  panel->VibrOnDrag(far);
  EXPECT_EQ(PlayerLocalData::Vibration(), 72);
  // The first touch always applies, however close to the last value.
  engine::PointerEventData again = atFraction(0.73f);
  panel->VibrOnBeginDrag(again);
  EXPECT_EQ(PlayerLocalData::Vibration(), 73);
}

TEST_F(SettingPanelTest, SensitivityMovesTheKnobTheTextThePreviewAndTheRunsAiming) {
  SettingPanel* panel = PauseARun();
  engine::GameObject* strip = panel->sensiTouch.Get();
  const float w = engine::RectTransform::Of(strip)->rect().width;
  TapStrip(strip, 0.75f);
  EXPECT_NEAR(PlayerLocalData::Sensitivity(), 0.75f, 0.01f);
  EXPECT_EQ(panel->sensitivityText.Get()->text(), "0.75");
  // The knob is placed from the strip's centre: value 0.75 lies (0.75 - 0.5) * w = 0.25w to the
  // right.
  EXPECT_NEAR(X(panel->sensitivityBtn), w * 0.25f, 1.0f);
  // 0.9998 snaps to exactly 1, which the drag figures below depend on.
  TapStrip(strip, 1.0f - 0.0002f);
  EXPECT_FLOAT_EQ(PlayerLocalData::Sensitivity(), 1.0f);

  // With sensitivity 1 a 10-unit drag moves the preview 20, and it never leaves its rail.
  engine::GameObject* area = panel->shooterTouch.Get();
  engine::PointerEventData begin = At(area, 0.0f);
  panel->ShotOnBeginDrag(begin);
  engine::PointerEventData step = At(area, 10.0f);
  panel->ShotOnDrag(step);
  EXPECT_NEAR(X(panel->shoter), 20.0f, 0.01f);
  // 400 units either way asks for far more than the rail holds, so the preview must stop exactly
  // at maxX and then at minX.
  engine::PointerEventData far = At(area, 400.0f);
  panel->ShotOnDrag(far);
  EXPECT_FLOAT_EQ(X(panel->shoter), panel->maxX);
  engine::PointerEventData back = At(area, -400.0f);
  panel->ShotOnDrag(back);
  EXPECT_FLOAT_EQ(X(panel->shoter), panel->minX);
  EXPECT_LT(panel->minX, 0.0f);

  // The run's aiming reads the new value at once.
  Press(UIType::SETTING, "CloseClick");
  touch->BeginDragAt(0.0f);
  runner.RunFor(GameManager::kResumeCount + 0.1);
  // Taken after the count has ended, so the difference below comes from the 10-unit drag alone: 10
  // units at sensitivity 1 give 20, as in the preview.
  const float before = touch->SightObj->transform().localPosition().x;
  touch->DragTo(10.0f);
  EXPECT_NEAR(touch->SightObj->transform().localPosition().x - before, 20.0f, 0.01f);
}

TEST_F(SettingPanelTest, RestartFromThePauseFormGivesAFreshRun) {
  Play(Song("normal", 3));
  Start();
  Perfect();
  Perfect();
  LoseHp();
  // The score and the lost life are asserted before the restart. Otherwise the reset values
  // checked afterwards could simply be those of a run in which nothing had happened.
  ASSERT_GT(game->run().Score, 0);
  ASSERT_EQ(game->run().HP, 2);
  game->ClickPauseBtn();
  runner.RunFor(kOpening);
  ASSERT_TRUE(ui->IsActive(UIType::SETTING));
  Press(UIType::SETTING, "RestartGame");
  EXPECT_FALSE(ui->IsActive(UIType::SETTING));
  EXPECT_EQ(game->run().Score, 0);
  EXPECT_EQ(game->run().Combo, 0);
  EXPECT_EQ(game->run().HP, 3);
  EXPECT_FALSE(game->IsPlay);
  EXPECT_TRUE(game->IsCanTouch);
  // A restarted run begins on the first touch, with no resume count to wait for: IsPlay is true
  // with no frame run in between.
  touch->BeginDragAt(0.0f);
  EXPECT_TRUE(game->IsPlay);
}

TEST_F(SettingPanelTest, HomeFromThePauseFormEndsTheRunInTheMenuAndTheTutorial) {
  // Starts the run as a first play, so that the cleared flag below can be put down to leaving
  // through the home button.
  PlayerLocalData::SetIsFirstPlay(true);
  PauseARun();
  Press(UIType::SETTING, "GoHome");
  EXPECT_FALSE(ui->IsActive(UIType::SETTING));
  EXPECT_FALSE(PlayerLocalData::IsFirstPlay());
  runner.RunFor(0.3);
  EXPECT_TRUE(ui->IsActive(UIType::MAIN));
  EXPECT_FALSE(game->IsPlay);
}

}  // namespace
