/*
 * Checks the player's timing offsets and flash setting, and the tap calibration that works out an
 * offset. The settings tests create an Engine first, since values are kept in its prefs, and swap
 * output devices to see which values follow the device. The calibration tests feed tap times in
 * milliseconds and compare the measured offset, its median and the end of the session.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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
  // The name is all that sets two of these devices apart, and it is what the stored audio offset
  // depends on.
  explicit NamedDevice(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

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
  PlaySettings::SetAudioOffsetMs(450);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), PlaySettings::kMaxOffsetMs);
  UseDevice("Speakers");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 37);
  // Both ends of the range are held: 450 was cut to the maximum above, and -1000 is raised to the
  // minimum here.
  PlaySettings::SetAudioOffsetMs(-1000);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), PlaySettings::kMinOffsetMs);

  // A runaway device name makes a bounded key; a damaged stored value reads within the range.
  const std::string huge(100000, 'x');
  UseDevice(huge);
  PlaySettings::SetAudioOffsetMs(5);
  // The two names differ only in character 100001, far past the bound, so the 5 stored under the
  // first is read under the second.
  UseDevice(huge + "y");
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 5) << "names past the bound share the stored value";
  // Writing to the store directly goes round the setter's clamp, so the getter has to clamp as
  // well.
  engine.prefs().SetInt("PlayerVisualOffset", 99999);
  EXPECT_EQ(PlaySettings::VisualOffsetMs(), PlaySettings::kMaxOffsetMs);
}

TEST(PlaySettingsTest, AnOverrideIsUsedAndChangedWithoutTouchingTheProfile) {
  engine::Engine engine;
  PlaySettings::SetAudioOffsetMs(10);
  PlaySettings::SetVisualOffsetMs(5);
  // The values stand in the order audio offset, visual offset, reduced flashes.
  const PlaySettings::Values recorded{50, -20, true};
  PlaySettings::Override(recorded);
  EXPECT_EQ(PlaySettings::Current(), recorded);
  EXPECT_FLOAT_EQ(PlaySettings::FlashScale(), PlaySettings::kReducedFlashScale);
  // With an override in place the setters change the override: audio goes from 50 to 70 while the
  // profile keeps its 10.
  PlaySettings::SetAudioOffsetMs(70);
  PlaySettings::SetReducedFlashes(false);
  EXPECT_EQ(PlaySettings::AudioOffsetMs(), 70);
  EXPECT_FLOAT_EQ(PlaySettings::FlashScale(), 1.0f);
  // Dropping the override also drops the changes made to it, so the profile's 10 and 5 come back.
  PlaySettings::Override(std::nullopt);
  EXPECT_EQ(PlaySettings::Current(), (PlaySettings::Values{10, 5, false}));
}

TEST(OffsetCalibrationTest, EachTapIsMeasuredFromItsNearestClick) {
  struct Case {
    double trackMs;
    int offset;
  };
  // Clicks lie 500 ms apart in these cases. 537 is 37 after the click at 500; 250 lies halfway and
  // counts as late for the click at 0; 250.6 is nearer to 500, and -249.4 rounds to -249. Times
  // that are not finite give 0.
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
  // Starting at beat 1 keeps the first early tap, 240 ms before its click, at a positive time.
  int beat = 1;
  for (int offset : warmup) calibration.Tap(beat++ * period + offset);
  EXPECT_FALSE(calibration.Median().has_value());
  for (int i = 0; i < OffsetCalibration::kCountedTaps; ++i) calibration.Tap(beat++ * period + (i % 2 ? 40 : 30));
  ASSERT_TRUE(calibration.Done());
  // With as many taps at 30 as at 40, the median is the mean of the middle two, 35. Counting the
  // warm-up taps at -240 would pull it to 30 or lower.
  EXPECT_EQ(calibration.Median(), 35);
  EXPECT_FALSE(calibration.Tap(beat * period + 100).has_value()) << "no taps after the session";
  EXPECT_EQ(calibration.TapCount(), OffsetCalibration::kWarmupTaps + OffsetCalibration::kCountedTaps);

  // A player far off the beat is held to the slider's range.
  calibration.Reset();
  // Three taps past the warm-up already give a median, before the session is done. 249 stays below
  // half a period, so it still reads as late and not as early for the next click.
  for (int i = 0; i < OffsetCalibration::kWarmupTaps + 3; ++i) calibration.Tap(i * period + 249);
  EXPECT_EQ(calibration.Median(), PlaySettings::kMaxOffsetMs);
}

}  // namespace
