/*
 * Feeds generated sines through the fitting step for MP3 and checks the rate, channel count,
 * length and level that come out. Each source channel has its own level, so the level measured in
 * an output channel tells which source channels went into it. Audio without frames must be refused
 * with a message that names its format.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio/AudioEncoder.h"

using engine::AudioEncoder;
using engine::DecodedAudio;

namespace {

// `seconds` of a 1 kHz sine at `rate`; channel c carries (c + 1) times the sine.
DecodedAudio Sine(int rate, int channels, double seconds) {
  DecodedAudio audio;
  audio.frequency = rate;
  audio.channels = channels;
  const size_t frames = static_cast<size_t>(seconds * rate);
  audio.pcm.resize(frames * channels);
  for (size_t f = 0; f < frames; ++f) {
    // Channel c peaks at 0.1 * (c + 1), so the last of eight channels reaches 0.8 and stays below
    // full scale.
    const float s = 0.1f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(f) / rate));
    for (int c = 0; c < channels; ++c) audio.pcm[f * channels + c] = s * static_cast<float>(c + 1);
  }
  return audio;
}

double Rms(const DecodedAudio& audio, int channel) {
  double sum = 0;
  const size_t frames = audio.Frames();
  // The converter's first and last few frames ramp; the middle tells the level.
  for (size_t f = frames / 10; f < frames - frames / 10; ++f) {
    const double v = audio.pcm[f * audio.channels + channel];
    sum += v * v;
  }
  // The divisor matches the loop's bounds: 24000 frames are summed from 2400 up to 21600, which is
  // 19200 samples. With no frames this would divide zero by zero.
  return std::sqrt(sum / static_cast<double>(frames - 2 * (frames / 10)));
}

}  // namespace

TEST(AudioEncoderTest, AudioIsFittedToTheRatesAndChannelsAnMp3Holds) {
  // With three channels, 1 and 3 average to 2 on the left and channel 2 goes alone to the right,
  // so both sides expect 2.
  const struct {
    int rate, channels, mp3Rate, mp3Channels;
    double leftRms, rightRms;  // of the fitted channels; the sine's own is 0.1 / sqrt(2)
  } cases[] = {
      {44100, 2, 44100, 2, 1, 2},  {48000, 1, 48000, 1, 1, 0}, {96000, 1, 48000, 1, 1, 0},
      {192000, 2, 48000, 2, 1, 2}, {384000, 1, 48000, 1, 1, 0}, {88200, 2, 44100, 2, 1, 2},
      {176400, 1, 44100, 1, 1, 0}, {4000, 1, 8000, 1, 1, 0},  {30000, 1, 24000, 1, 1, 0},
      // 8 channels: the mean of 1, 3, 5, 7 to the left, of 2, 4, 6, 8 to the right.
      {48000, 8, 48000, 2, 4, 5},  {96000, 3, 48000, 2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    EXPECT_EQ(AudioEncoder::Mp3RateFor(c.rate), c.mp3Rate);
    std::string error;
    const auto fitted = AudioEncoder::ForMp3(Sine(c.rate, c.channels, 0.5), error);
    ASSERT_TRUE(fitted) << error;
    EXPECT_EQ(fitted->frequency, c.mp3Rate);
    EXPECT_EQ(fitted->channels, c.mp3Channels);
    EXPECT_NEAR(static_cast<double>(fitted->Frames()), 0.5 * c.mp3Rate, 2.0) << "the length is kept";
    const double one = 0.1 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(*fitted, 0), c.leftRms * one, 0.02 * c.leftRms * one);
    if (c.mp3Channels == 2) EXPECT_NEAR(Rms(*fitted, 1), c.rightRms * one, 0.02 * c.rightRms * one);
  }
  std::string error;
  EXPECT_FALSE(AudioEncoder::ForMp3(DecodedAudio{}, error));
  EXPECT_EQ(error, "no audio to encode (0 channels at 0 Hz)");
  // Zero seconds leave a valid rate and channel count but no samples, so the missing frames alone
  // must cause the refusal.
  DecodedAudio silent = Sine(96000, 1, 0.0);
  EXPECT_FALSE(AudioEncoder::WriteMp3("/nonexistent-folder/x.mp3", silent, error));
  EXPECT_EQ(error, "no audio to encode (1 channels at 96000 Hz)");
}
