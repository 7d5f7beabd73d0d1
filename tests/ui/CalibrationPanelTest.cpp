/*
 * Drives the timing calibration screen through the settings panel, with injected keys, clicks and
 * touches, and checks what ends up in PlaySettings. Each test opens the settings in their menu
 * form, and the calibration tests go on to the timing screen and let it finish opening before they
 * touch it. Taps gather in the panel's calibration, whose median becomes the audio offset once
 * accepted, while the strips, the step buttons and the typed field write that same setting by
 * hand. Time moves by the runner's steps, so results are read after a Step or RunFor.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/InputField.h"
#include "engine/ui/TextInput.h"
#include "gameplay/RunPanelsFixture.h"
#include "helpers/LateTapper.h"
#include "player/PlaySettings.h"
#include "ui/CalibrationPanel.h"
#include "ui/SettingPanel.h"

namespace {

// An axis-aligned rectangle in canvas units; both tests below expect min to be no greater than max
// on each axis.
struct Box {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  // Strict comparisons, so boxes that merely share an edge do not overlap: x from 0 to 10 beside x
  // from 10 to 20 passes.
  bool Overlaps(const Box& o) const { return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y; }
  // Inclusive, unlike Overlaps: a row as wide as its frame still counts as inside.
  bool Inside(const Box& o) const { return min.x >= o.min.x && min.y >= o.min.y && max.x <= o.max.x && max.y <= o.max.y; }
};

// Corners 0 and 2 are diagonal, so they are enough to span the rectangle; min and max put them in
// order whichever way the axes run.
Box CanvasBox(engine::GameObject* object) {
  glm::vec2 c[4];
  engine::RectTransform::Of(object)->GetCanvasCorners(c);
  return Box{glm::min(c[0], c[2]), glm::max(c[0], c[2])};
}

class CalibrationPanelTest : public RunPanelsFixture {
 protected:
  // Seconds to run after a panel is opened or closed, so that its animation is over before
  // anything is pressed or checked.
  static constexpr double kOpening = 0.4;
  // The clicks are "heard" on the stepped clock, as speakers would play them.
  void SetUp() override {
    RunPanelsFixture::SetUp();
    PlaySettings::SetSilentOutputHeard(true);
  }
  // SetIsGameing(false) picks the menu form, the one with the timing row that leads to the
  // calibration screen.
  SettingPanel* OpenSettingsFromMenu() {
    ui->ShowPanel(UIType::SETTING, true);
    auto* settings = ui->GetPanel<SettingPanel>(UIType::SETTING);
    settings->SetIsGameing(false);
    runner.RunFor(kOpening);
    return settings;
  }
  CalibrationPanel* Calibration() const { return ui->GetPanel<CalibrationPanel>(UIType::CALIBRATION); }
  // A reference that is not set gives an empty string, so the comparison fails with a message
  // instead of the test crashing.
  std::string TextOf(const engine::Ref<engine::Text>& text) const { return text.Get() ? text.Get()->text() : ""; }
};

TEST_F(CalibrationPanelTest, TapsByKeyMouseAndTouchAreEachMeasuredAndTheirMedianBecomesTheOffset) {
  SettingPanel* settings = OpenSettingsFromMenu();
  // The menu music has to be playing first, or the checks that it stops for the clicks and comes
  // back afterwards would mean nothing.
  AudioManager::Instance()->PlayBGM();
  Press(UIType::SETTING, "OpenCalibration");
  runner.RunFor(kOpening);
  CalibrationPanel* panel = Calibration();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->clicking());
  EXPECT_FALSE(AudioManager::Instance()->BGM->isPlaying()) << "the menu music waits for the clicks";

  // At 1000 frames a second one step is 1 ms, which is what lets a tap land within the 1 ms
  // tolerance used below; at 60 a step is about 17 ms.
  runner.SetFramesPerSecond(1000);
  LateTapper tapper;
  tapper.seed = 5;
  // These warm-up values lie far from the 37 ms expected at the end, so they would show if they
  // pulled the result away.
  tapper.warmup = {160, -140, 120, 90};
  // Three ways of tapping, so that key, mouse and touch input all go through the same measurement.
  tapper.ways = {LateTapper::Way::Key, LateTapper::Way::Mouse, LateTapper::Way::Touch};
  // Returns the lateness intended for each tap, which is compared one by one with what the panel
  // measured.
  const std::vector<int> meant = tapper.TapUntilDone(*panel, runner);
  ASSERT_TRUE(panel->calibration().Done());
  const std::vector<int>& measured = panel->calibration().Offsets();
  // Must hold before the loop, which reads both lists with the same index.
  ASSERT_EQ(measured.size(), meant.size());
  for (size_t i = 0; i < meant.size(); ++i) EXPECT_NEAR(measured[i], meant[i], 1) << "tap " << i;

  EXPECT_NEAR(PlaySettings::AudioOffsetMs(), 37, 3);
  // The stored offset is exactly the median; the line above only checks that this median is near
  // the expected value.
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), panel->calibration().Median());
  EXPECT_FALSE(panel->clicking());
  EXPECT_TRUE(AudioManager::Instance()->BGM->isPlaying()) << "the menu music comes back";
  // The + flag prints the sign for positive numbers too, so 37 is looked for as "+37".
  const std::string shown = fmt::format("{:+d}", measured.back());
  EXPECT_NE(TextOf(panel->tapsText).find(shown), std::string::npos) << TextOf(panel->tapsText);
  EXPECT_EQ(TextOf(panel->resultText), fmt::format("Audio offset set to {:+d} ms", PlaySettings::AudioOffsetMs()));

  // Back to the ordinary rate: the 0.4 s of closing then take about 24 steps instead of 400.
  runner.SetFramesPerSecond(60);
  Press(UIType::CALIBRATION, "CloseCalibration");
  runner.RunFor(kOpening);
  EXPECT_FALSE(ui->IsActive(UIType::CALIBRATION));
  // The settings panel stayed open underneath, so its row must have been refreshed when the
  // calibration closed; the visual offset was not touched and reads +0.
  EXPECT_EQ(TextOf(settings->timingText), fmt::format("Audio {:+d} ms  Visual +0 ms", PlaySettings::AudioOffsetMs()));

  // Again: a fresh session with the clicks back on.
  Press(UIType::SETTING, "OpenCalibration");
  runner.RunFor(kOpening);
  // The same panel object is used again after reopening, so the taps of the finished session have
  // to be dropped here.
  Press(UIType::CALIBRATION, "RestartCalibration");
  EXPECT_EQ(panel->calibration().TapCount(), 0);
  EXPECT_TRUE(panel->clicking());
}

TEST_F(CalibrationPanelTest, TheSlidersSetBothOffsetsAcrossTheirRange) {
  OpenSettingsFromMenu();
  Press(UIType::SETTING, "OpenCalibration");
  runner.RunFor(kOpening);
  CalibrationPanel* panel = Calibration();
  struct Case {
    float fraction;
    int ms;
  };
  // The strip is linear from -200 to 200, so ms = -200 + 400 * fraction: 0.25 gives -100 and 0.6
  // gives 40.
  const Case cases[] = {{0.0f, -200}, {1.0f, 200}, {0.5f, 0}, {0.25f, -100}, {0.6f, 40}};
  for (const Case& c : cases) {
    TapStrip(panel->audioStrip.Get(), c.fraction);
    EXPECT_NEAR(PlaySettings::AudioOffsetMs(), c.ms, 1) << c.fraction;
    // The visual strip gets the mirrored fraction, hence the opposite sign: 0.6 becomes 0.4, which
    // is -40 ms. With different values on the two strips, a mix-up of the two settings would show.
    TapStrip(panel->visualStrip.Get(), 1.0f - c.fraction);
    EXPECT_NEAR(PlaySettings::VisualOffsetMs(), -c.ms, 1) << c.fraction;
    // Compared with the stored value rather than c.ms, since a tap on the strip may land 1 ms off.
    EXPECT_EQ(TextOf(panel->audioText), fmt::format("{:+d} ms", PlaySettings::AudioOffsetMs()));
    EXPECT_EQ(TextOf(panel->visualText), fmt::format("{:+d} ms", PlaySettings::VisualOffsetMs()));
  }
  // The back key closes the screen like Done: the settings show the offsets it stored.
  ui->OnBackKey();
  runner.RunFor(kOpening);
  EXPECT_FALSE(ui->IsActive(UIType::CALIBRATION));
  EXPECT_TRUE(ui->IsActive(UIType::SETTING));
  EXPECT_EQ(TextOf(ui->GetPanel<SettingPanel>(UIType::SETTING)->timingText),
            fmt::format("Audio {:+d} ms  Visual {:+d} ms", PlaySettings::AudioOffsetMs(), PlaySettings::VisualOffsetMs()));
}

TEST_F(CalibrationPanelTest, ReducedFlashesSwitchesInBothFormsAndTheTimingRowOnlyInTheMenu) {
  SettingPanel* settings = OpenSettingsFromMenu();
  ASSERT_TRUE(settings->timingRow.Get()->activeInHierarchy());
  Press(UIType::SETTING, "ToggleReducedFlashes");
  EXPECT_TRUE(PlaySettings::ReducedFlashes());
  EXPECT_EQ(TextOf(settings->flashesText), "On");
  Press(UIType::SETTING, "CloseClick");
  runner.RunFor(kOpening);

  Play(Song("normal", 3));
  Start();
  // Pausing brings up the same settings panel in its run form, so the pointer taken in the menu
  // still serves for the checks below.
  game->ClickPauseBtn();
  runner.RunFor(kOpening);
  EXPECT_FALSE(settings->timingRow.Get()->activeInHierarchy()) << "no calibrating in the middle of a run";
  EXPECT_EQ(TextOf(settings->flashesText), "On");
  Press(UIType::SETTING, "ToggleReducedFlashes");
  EXPECT_FALSE(PlaySettings::ReducedFlashes());
}

// Without a sound output the clicks cannot be heard: the screen says it cannot measure, plays
// nothing and takes no taps, and the offset can still be set by hand.
TEST_F(CalibrationPanelTest, WithoutASoundOutputTheScreenSaysItCannotMeasure) {
  // Undoes what SetUp switched on; it comes before the panel opens, so the screen finds no audible
  // output from the start.
  PlaySettings::SetSilentOutputHeard(false);
  // Not zero, so an offset reset to 0 would be noticed as well as one that was measured.
  PlaySettings::SetAudioOffsetMs(25);
  OpenSettingsFromMenu();
  Press(UIType::SETTING, "OpenCalibration");
  runner.RunFor(kOpening);
  CalibrationPanel* panel = Calibration();
  EXPECT_FALSE(panel->measuring());
  EXPECT_FALSE(panel->clicking());
  EXPECT_EQ(TextOf(panel->tapsText), "No sound output: cannot measure");
  EXPECT_EQ(TextOf(panel->deviceText), "Output: none (silent)");
  // Thirty taps over at least 7.5 s, each held for one step so that the press is seen before its
  // release.
  for (int i = 0; i < 30; ++i) {
    LateTapper::Press(*panel, LateTapper::Way::Key, true);
    runner.Step();
    LateTapper::Press(*panel, LateTapper::Way::Key, false);
    runner.RunFor(0.25);
  }
  EXPECT_EQ(panel->calibration().TapCount(), 0);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 25) << "nothing measured, nothing stored";
  Press(UIType::CALIBRATION, "RestartCalibration");
  EXPECT_FALSE(panel->clicking()) << "Again does not start clicks nobody hears";
  Press(UIType::CALIBRATION, "AudioOffsetUp");
  // The manual step starts from the stored 25, which shows that setting by hand works without any
  // measurement.
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 25 + CalibrationPanel::kTypedStepMs);
}

// A player who taps anywhere near the clicks gets a refusal that says why, and the offset stays.
TEST_F(CalibrationPanelTest, ScatteredTapsAreRefusedAndTheOffsetStays) {
  PlaySettings::SetAudioOffsetMs(-15);
  OpenSettingsFromMenu();
  Press(UIType::SETTING, "OpenCalibration");
  runner.RunFor(kOpening);
  CalibrationPanel* panel = Calibration();
  runner.SetFramesPerSecond(1000);
  LateTapper tapper;
  // Taps centred on 40 ms but spread by up to 190: were they accepted, the offset would move
  // clearly away from the stored -15.
  tapper.lagMs = 40;
  tapper.jitterMs = 190;
  tapper.seed = 9;
  tapper.TapUntilDone(*panel, runner);
  ASSERT_TRUE(panel->calibration().Done());
  const OffsetCalibration::Verdict verdict = panel->calibration().Result();
  // Has to stop the test on failure, because the lines below read spreadMs, which is optional.
  ASSERT_EQ(verdict.status, OffsetCalibration::Status::Refused);
  EXPECT_EQ(verdict.reason, "spread");
  EXPECT_GT(*verdict.spreadMs, OffsetCalibration::kMaxSpreadMs);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), -15);
  EXPECT_FALSE(panel->clicking());
  EXPECT_EQ(TextOf(panel->resultText), fmt::format("Too uneven: spread {} ms (most {}), not set", *verdict.spreadMs,
                                                   OffsetCalibration::kMaxSpreadMs));
  EXPECT_EQ(TextOf(panel->progressText), "Try again");
}

// The offset typed into its field (Enter applies it), or stepped by -/+, within the range; text
// that is no whole number is refused and changes nothing.
TEST_F(CalibrationPanelTest, TheAudioOffsetCanBeTypedOrSteppedWithinItsRange) {
  OpenSettingsFromMenu();
  Press(UIType::SETTING, "OpenCalibration");
  runner.RunFor(kOpening);
  CalibrationPanel* panel = Calibration();
  // Focuses the field, types and submits, then gives the panel two steps to take it in. A failed
  // ASSERT leaves just this lambda, so the test itself carries on.
  auto type = [&](const std::string& text) {
    Press(UIType::CALIBRATION, "TypeAudioOffset");
    ASSERT_TRUE(panel->offsetField.Get()->isFocused());
    engine::TextInput::Get().InjectText(text);
    engine::TextInput::Get().InjectSubmit();
    runner.Step();
    runner.Step();
  };
  type("42");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 42);
  EXPECT_EQ(TextOf(panel->audioText), "+42 ms");
  EXPECT_FALSE(panel->offsetField.Get()->isFocused());
  EXPECT_EQ(panel->offsetField.Get()->text(), "+42");
  const int taps = panel->calibration().TapCount();
  // The trailing space is accepted and ignored, giving -7; the tap count taken just before shows
  // that the calibration did not hear the space key.
  type("-7 ");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), -7);
  EXPECT_EQ(panel->calibration().TapCount(), taps) << "the space typed is no tap";
  type("fast");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), -7);
  EXPECT_EQ(TextOf(panel->resultText), "Type whole ms, -200 to +200 ms");
  // A whole number beyond the range is not refused like "fast" but held at the limit, 200.
  type("5000");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), PlaySettings::kMaxOffsetMs);
  // A step up at the limit stays there instead of going past it.
  Press(UIType::CALIBRATION, "AudioOffsetUp");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), PlaySettings::kMaxOffsetMs);
  Press(UIType::CALIBRATION, "AudioOffsetDown");
  Press(UIType::CALIBRATION, "AudioOffsetDown");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), PlaySettings::kMaxOffsetMs - 2 * CalibrationPanel::kTypedStepMs);
  // From 200, two steps down of 5 ms give 190, and the field follows the buttons, sign included.
  EXPECT_EQ(panel->offsetField.Get()->text(), "+190");
}

// Both forms of the settings and the timing screen on a small phone: every row inside its frame,
// the frame on the screen, and nothing on top of anything else.
TEST_F(CalibrationPanelTest, PanelsFitASmallPhoneWithoutOverlaps) {
  // The size is set before any panel opens, and one step lets the canvas adapt to it.
  engine::Screen::Get().SetSize(540, 960);
  runner.Step();
  // Checks one open panel: its frame against the screen, the named parts against the frame and
  // each other, and each visible text against its own box.
  auto check = [this](UIType type, const std::vector<std::string>& names) {
    engine::GameObject* frame = ui->GetPanel(type)->bgform.Get();
    const Box frameBox = CanvasBox(frame);
    // Rows are compared in canvas units, but the screen limit is in pixels, so the frame's corners
    // are converted first.
    engine::Canvas* canvas = engine::RectTransformUtility::RootCanvasOf(frame->transform());
    const glm::vec2 low = canvas->CanvasToScreen(frameBox.min);
    const glm::vec2 high = canvas->CanvasToScreen(frameBox.max);
    EXPECT_TRUE(glm::min(low, high).x >= 0 && glm::min(low, high).y >= 0 && glm::max(low, high).x <= 540 &&
                glm::max(low, high).y <= 960)
        << "the frame leaves the screen";
    std::vector<std::pair<std::string, Box>> boxes;
    for (const std::string& name : names) {
      engine::GameObject* o = InPanel(type, name);
      // A name that does not exist is an error, while one that exists but is hidden is skipped on
      // the next line.
      ASSERT_NE(o, nullptr) << name;
      // The settings list names rows of both the menu and the pause form, and a form hides those
      // it does not use.
      if (!o->activeInHierarchy()) continue;
      boxes.emplace_back(name, CanvasBox(o));
      EXPECT_TRUE(boxes.back().second.Inside(frameBox)) << name << " leaves the frame";
    }
    // Every text shown fits the width of its own box.
    std::vector<engine::GameObject*> open{frame};
    // Walks the tree with its own stack. A hidden object is dropped before its children are
    // pushed, so its whole branch is left out.
    while (!open.empty()) {
      engine::GameObject* o = open.back();
      open.pop_back();
      if (!o->activeInHierarchy()) continue;
      if (auto* text = o->GetComponent<engine::Text>(); text && !text->text().empty()) {
        // One unit of slack keeps rounding in the text measurement from failing a text that just
        // fits.
        EXPECT_LE(text->preferredWidth(), engine::RectTransform::Of(o)->rect().width + 1.0f) << '"' << text->text() << '"';
      }
      for (engine::Transform* child : o->transform().children()) open.push_back(child->gameObject());
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
      // Starting at i + 1 compares each pair once and no box with itself.
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        EXPECT_FALSE(boxes[i].second.Overlaps(boxes[j].second)) << boxes[i].first << " and " << boxes[j].first;
      }
    }
  };
  const std::vector<std::string> settingsParts = {"Title", "CloseClick", "RowMusic", "RowEffects", "RowVibration", "RowSensitivity",
                                                  "Preview", "FacebookTouch", "RestartGame", "GoHome", "RowFlashes",
                                                  "RowTiming", "RowControls", "RowRenderScale"};
  OpenSettingsFromMenu();
  {
    // The braces end the trace with the check, so a failure names the form it happened in.
    SCOPED_TRACE("menu form");
    check(UIType::SETTING, settingsParts);
  }
  Press(UIType::SETTING, "OpenCalibration");
  runner.RunFor(kOpening);
  {
    SCOPED_TRACE("timing screen");
    check(UIType::CALIBRATION, {"Title", "Hint", "Device", "TapPad", "Taps", "Result", "AudioOffset", "VisualOffset",
                          "VisualHint", "TypedOffset", "RestartCalibration", "CloseCalibration"});
  }
  // Closes the timing screen and the settings beneath it, so the run starts without them and
  // pausing opens the settings afresh.
  ui->HideAllPanel(false);
  Play(Song("normal", 3));
  Start();
  game->ClickPauseBtn();
  runner.RunFor(kOpening);
  {
    SCOPED_TRACE("pause form");
    check(UIType::SETTING, settingsParts);
  }
}

}  // namespace
