/*
 * Checks the player's timing offsets and flash setting, and the tap session that measures an audio
 * offset. The settings are static calls over the live engine's prefs: the audio offset is filed
 * under the current output's name, and an override, while set, takes the place of the profile for
 * reads and writes. The calibration needs no engine. It turns each tap into a distance from the
 * nearest click, drops the warm-up taps and judges the rest by their median and spread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/io/KeyValueStore.h"
#include "player/OffsetCalibration.h"
#include "player/PlaySettings.h"

namespace {

// A silent output under another name, as a second sound card would report.
class NamedDevice : public engine::NullAudioDevice {
 public:
  explicit NamedDevice(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

// Each call makes a new device object, so an offset that comes back after a switch was found by
// the device's name alone.
void UseDevice(const std::string& name) {
  engine::AudioSystem::Get().UseDevice(std::make_unique<NamedDevice>(name));
}

TEST(PlaySettingsTest, AudioOffsetsAreKeptPerOutputDeviceWithinTheSliderRange) {
  engine::Engine engine;
  UseDevice("Speakers");
  PlaySettings::SetAudioOffsetMs(37);
  PlaySettings::SetVisualOffsetMs(-12);
  UseDevice("USB headset");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 0) << "a new output starts without an offset";
  EXPECT_EQ(PlaySettings::VisualOffsetMs(), -12) << "the screen's offset is the same for every output";
  // Out of range values are cut to the nearest limit instead of being refused: 450 becomes the
  // maximum, and -1000 below the minimum.
  PlaySettings::SetAudioOffsetMs(450);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), PlaySettings::kMaxOffsetMs);
  UseDevice("Speakers");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 37);
  PlaySettings::SetAudioOffsetMs(-1000);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), PlaySettings::kMinOffsetMs);

  // A runaway device name makes a bounded key; a damaged stored value reads within the range.
  const std::string huge(100000, 'x');
  UseDevice(huge);
  PlaySettings::SetAudioOffsetMs(5);
  // The two names differ only in their last character, far past the bound, so both lead to the
  // same key.
  UseDevice(huge + "y");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 5) << "names past the bound share the stored value";
  // Written past the setter, so the limit has to be applied on reading too.
  engine.prefs().SetInt("PlayerVisualOffset", 99999);
  EXPECT_EQ(PlaySettings::VisualOffsetMs(), PlaySettings::kMaxOffsetMs);
}

TEST(PlaySettingsTest, AnOverrideIsUsedAndChangedWithoutTouchingTheProfile) {
  engine::Engine engine;
  PlaySettings::SetAudioOffsetMs(10);
  PlaySettings::SetVisualOffsetMs(5);
  // Audio offset, visual offset and reduced flashes, in that order. All three differ from the
  // profile, so a value read from the wrong place would show.
  const PlaySettings::Values recorded{50, -20, true};
  PlaySettings::Override(recorded);
  EXPECT_EQ(PlaySettings::Current(), recorded);
  EXPECT_FLOAT_EQ(PlaySettings::FlashScale(), PlaySettings::kReducedFlashScale);
  // While the override is in place, setters change the override. Once it is lifted, the profile's
  // 10 and 5 must be back, not 70.
  PlaySettings::SetAudioOffsetMs(70);
  PlaySettings::SetReducedFlashes(false);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 70);
  EXPECT_FLOAT_EQ(PlaySettings::FlashScale(), 1.0f);
  PlaySettings::Override(std::nullopt);
  EXPECT_EQ(PlaySettings::Current(), (PlaySettings::Values{10, 5, false}));
}

TEST(OffsetCalibrationTest, EachTapIsMeasuredFromItsNearestClick) {
  struct Case {
    double trackMs;
    int offset;
  };
  // The clicks lie 500 ms apart, starting at 0. A tap at 480 is 20 ms before the click at 500 and
  // gives -20. Exactly halfway, 250 still belongs to the earlier click, while 250.6 belongs to the
  // next: 250.6 - 500 = -249.4, rounded to -249. A time that is not finite gives 0.
  const Case cases[] = {
      {537.0, 37},   {480.0, -20}, {250.0, 250},   {250.6, -249}, {0.0, 0},
      {3990.4, -10}, {-10.0, -10}, {NAN, 0},       {INFINITY, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OffsetCalibration::OffsetFromNearestClick(c.trackMs), c.offset) << c.trackMs;
  }
}

TEST(OffsetCalibrationTest, TheMedianLeavesOutTheWarmUpTapsAndTheSessionEnds) {
  OffsetCalibration calibration;
  const double period = OffsetCalibration::kClickPeriodMs;
  // Wild taps while finding the beat, then steady ones: half at +30, half at +40.
  const int warmup[OffsetCalibration::kWarmupTaps] = {-240, -240, -240, -240};
  // Starting at beat 1 keeps the early taps at positive times: the first lands at one period minus
  // 240 ms.
  int beat = 1;
  for (int offset : warmup) calibration.Tap(beat++ * period + offset);
  EXPECT_FALSE(calibration.Median().has_value());
  for (int i = 0; i < OffsetCalibration::kCountedTaps; ++i) calibration.Tap(beat++ * period + (i % 2 ? 40 : 30));
  ASSERT_TRUE(calibration.Done());
  // Half the taps are at 30 and half at 40, so the two middle values differ and the median is
  // their mean, 35. Had the warm-up taps counted, it would be pulled lower.
  EXPECT_EQ(calibration.Median(), 35);
  EXPECT_FALSE(calibration.Tap(beat * period + 100).has_value()) << "no taps after the session";
  EXPECT_EQ(calibration.TapCount(), OffsetCalibration::kWarmupTaps + OffsetCalibration::kCountedTaps);

  // A player far off the beat is held to the slider's range.
  calibration.Reset();
  // Three counted taps already give a median, before the session is done. The measured 249 is cut
  // to the slider's maximum.
  for (int i = 0; i < OffsetCalibration::kWarmupTaps + 3; ++i) calibration.Tap(i * period + 249);
  EXPECT_EQ(calibration.Median(), PlaySettings::kMaxOffsetMs);
}

// The verdict on the counted taps: the median when the middle half of them lies close together
// and there are enough, a refusal otherwise. The taps of a player who was asked to tap along and
// tapped anywhere (from -154 to +232 ms) are refused, not averaged into a small offset.
TEST(OffsetCalibrationTest, TapsAreTrustedOnlyWhenTheirSpreadIsSmallAndThereAreEnough) {
  using Status = OffsetCalibration::Status;
  struct Case {
    const char* what;
    std::vector<int> taps;
    // The offset and spread are filled in for a refusal too, and are empty only when there are no
    // taps at all.
    Status status;
    std::optional<int> offset;
    std::optional<int> spread;
    const char* reason;
  };
  // Sorted, the two middle taps are 36 and 37, and their mean of 36.5 rounds to 37. The spread is
  // the width of the middle half: quartiles interpolated between neighbours lie at 34.75 and
  // 38.25, and 3.5 rounds to 4. The two strays only replace values at the ends, so neither number
  // moves.
  const std::vector<int> steady = {30, 32, 35, 37, 38, 40, 41, 36, 34, 39, 33, 37, 36, 35, 38, 40};
  std::vector<int> strays = steady;
  strays[0] = -240;
  strays[5] = 245;
  // The limits are inclusive: a spread of 60 passes and 61 does not, eight taps are enough and
  // seven are not, however steady. The slider's range is no ground for refusal: sixteen taps at
  // 240 are set, at the maximum.
  const Case cases[] = {
      {"steady late taps", steady, Status::Set, 37, 4, ""},
      {"two stray taps among steady ones", strays, Status::Set, 37, 4, ""},
      {"taps anywhere between -154 and +232",
       {-154, 232, 4, -90, 120, 15, -40, 180, -120, 60, 200, -10, 90, -60, 150, 10},
       Status::Refused, 13, 173, "spread"},
      {"just inside the limit", {0, 0, 0, 0, 60, 60, 60, 60, 0, 0, 0, 0, 60, 60, 60, 60}, Status::Set, 30, 60, ""},
      {"just past the limit", {0, 0, 0, 0, 61, 61, 61, 61, 0, 0, 0, 0, 61, 61, 61, 61}, Status::Refused, 31, 61,
       "spread"},
      {"too few taps", {30, 31, 32, 33, 34, 35, 36}, Status::Refused, 33, 3, "too_few_taps"},
      {"just enough taps", {30, 31, 32, 33, 34, 35, 36, 37}, Status::Set, 34, 4, ""},
      {"no taps", {}, Status::Refused, std::nullopt, std::nullopt, "too_few_taps"},
      {"a steady player past the slider's range", std::vector<int>(16, 240), Status::Set, PlaySettings::kMaxOffsetMs, 0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OffsetCalibration::Verdict v = OffsetCalibration::Judge(c.taps);
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.offsetMs, c.offset);
    EXPECT_EQ(v.spreadMs, c.spread);
    EXPECT_EQ(v.reason, c.reason);
  }
}

TEST(OffsetCalibrationTest, TheSessionGivesItsVerdictOnlyWhenDoneAndOnTheCountedTapsAlone) {
  OffsetCalibration calibration;
  const double period = OffsetCalibration::kClickPeriodMs;
  int beat = 1;
  // Wild warm-up taps do not make a steady session untrusted.
  for (int offset : {-240, 200, -150, 100}) calibration.Tap(beat++ * period + offset);
  // One tap short of the full count, to show that even steady taps get no verdict before the last
  // one.
  for (int i = 0; i < OffsetCalibration::kCountedTaps - 1; ++i) calibration.Tap(beat++ * period + 20 + i % 3);
  EXPECT_EQ(calibration.Result().status, OffsetCalibration::Status::Measuring);
  EXPECT_TRUE(calibration.Result().reason.empty()) << "no refusal while measuring";
  calibration.Tap(beat++ * period + 21);
  const OffsetCalibration::Verdict done = calibration.Result();
  EXPECT_EQ(done.status, OffsetCalibration::Status::Set);
  EXPECT_EQ(done.offsetMs, 21);
  EXPECT_EQ(done.offsetMs, calibration.Median());

  // The same count of taps, every other one far off: refused.
  calibration.Reset();
  // The beat runs on from the first session, which does no harm since only the distance to the
  // nearest click counts. The taps fall into two groups 200 ms apart, far beyond the allowed
  // spread of 60.
  for (int i = 0; i < OffsetCalibration::kWarmupTaps + OffsetCalibration::kCountedTaps; ++i) {
    calibration.Tap(beat++ * period + (i % 2 ? 20 : -180));
  }
  EXPECT_EQ(calibration.Result().status, OffsetCalibration::Status::Refused);
  EXPECT_EQ(calibration.Result().reason, "spread");
}

TEST(PlaySettingsTest, ATypedOffsetIsAWholeNumberHeldToTheRange) {
  struct Case {
    std::string text;
    std::optional<int> ms;
  };
  // One sign and surrounding spaces are accepted, and anything else that is not a digit makes the
  // text no number. Numbers too long for any integer type still count as numbers and are held to
  // the limit of their sign.
  const Case cases[] = {
      {"37", 37},        {"+37", 37},       {"-12", -12},        {"  8 ", 8},         {"0", 0},
      {"-0", 0},         {"200", 200},      {"201", 200},        {"-9999", -200},     {"99999999999999999999", 200},
      {"-99999999999999999999", -200},      {"", std::nullopt},  {"  ", std::nullopt}, {"+", std::nullopt},
      {"-", std::nullopt}, {"++3", std::nullopt}, {"+-3", std::nullopt}, {"12ms", std::nullopt}, {"1.5", std::nullopt},
      {"1 2", std::nullopt}, {"abc", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaySettings::ParseOffsetMs(c.text), c.ms) << '"' << c.text << '"';
}

TEST(PlaySettingsTest, TheSilentOutputIsNoSoundOutputUnlessATestSaysItIsHeard) {
  engine::Engine engine;
  // No device was chosen here, so the engine is on its silent output.
  EXPECT_FALSE(PlaySettings::HasSoundOutput());
  PlaySettings::SetSilentOutputHeard(true);
  EXPECT_TRUE(PlaySettings::HasSoundOutput());
  PlaySettings::SetSilentOutputHeard(false);
  EXPECT_FALSE(PlaySettings::HasSoundOutput());
}

}  // namespace
