/*
 * Writes a sine tone to a temporary file in several formats, loads it back as an AudioClip and
 * compares rate, channels and length with what was written. Lossless formats must match to the
 * frame, while the lossy ones get a small margin. Damaged and absent files must give a null clip.
 * Each test works in its own directory and deletes it at the end.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

using engine::AudioClip;
namespace fs = std::filesystem;

namespace {

// Must be called from inside a running test, since it uses the test's name to keep directories
// apart. Names of parameterised tests contain a slash, so the path can be nested, which is why
// create_directories is used.
fs::path TempDir() {
  fs::path dir = fs::temp_directory_path() /
                 ("temposight_decode_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  return dir;
}

// A 440 Hz tone, so lossy encoders have something real to encode.
void WriteTone(const fs::path& path, int format, int rate, int channels, int64_t frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed assertion leaves only this helper, not the calling test, and needs a function that
  // returns void.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> pcm(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Samples are interleaved: in stereo, frame 2 fills elements 4 and 5.
      pcm[static_cast<size_t>(i * channels + c)] = 0.5f * std::sin(2.0 * M_PI * 440.0 * i / rate);
    }
  }
  ASSERT_EQ(sf_writef_float(f, pcm.data(), frames), frames);
  // The file has to be closed before it is loaded, so that its header and data are complete.
  sf_close(f);
}

struct LosslessCase {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* name;
  const char* extension;
  int format;
  int rate;
  int channels;
  int64_t frames;
};

class LosslessDecodeTest : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessDecodeTest, DecodesEveryFrameWithItsFormat) {
  const LosslessCase& c = GetParam();
  const fs::path file = TempDir() / (std::string("tone") + c.extension);
  WriteTone(file, c.format, c.rate, c.channels, c.frames);
  auto clip = AudioClip::LoadFile(file);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frequency(), c.rate);
  EXPECT_EQ(clip->channels(), c.channels);
  EXPECT_EQ(clip->samples(), c.frames);
  EXPECT_DOUBLE_EQ(clip->length(), static_cast<double>(c.frames) / c.rate);
  // Whole milliseconds, cut off and not rounded: 30001 frames at 22050 Hz are 1360.59 ms and must
  // give 1360.
  EXPECT_EQ(clip->lengthMilliseconds(), c.frames * 1000 / c.rate);
  EXPECT_EQ(clip->name(), "tone");
  // A sample from the middle survives (16-bit quantisation aside).
  const int64_t mid = c.frames / 2;
  EXPECT_NEAR(clip->pcm()[static_cast<size_t>(mid * c.channels)],
              0.5 * std::sin(2.0 * M_PI * 440.0 * mid / c.rate), 1e-3);
  fs::remove_all(file.parent_path());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessDecodeTest,
    ::testing::Values(LosslessCase{"WavMono16", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 44100},
                      LosslessCase{"WavStereoFloat", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 12345},
                      LosslessCase{"Flac22k", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, 30001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioDecodeTest, OggVorbisKeepsItsLength) {
  const fs::path file = TempDir() / "tone.ogg";
  WriteTone(file, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 88200);
  auto clip = AudioClip::LoadFile(file);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 44100);
  EXPECT_NEAR(static_cast<double>(clip->samples()), 88200.0, 1.0);
  fs::remove_all(file.parent_path());
}

// The download panel compares the decoded length with a level's end time, so an MP3 must come out
// as long as it went in, within one MPEG frame (the encoder pads to whole frames).
TEST(AudioDecodeTest, Mp3FromLameDecodesToTheEncodedLength) {
  const fs::path dir = TempDir();
  // 133077 frames are not a multiple of 1152, the size of an MPEG frame, so the encoder has to pad
  // the last one.
  const int64_t frames = 3 * 44100 + 777;
  WriteTone(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames);
  // The quotes keep a path with spaces together in the shell.
  const std::string command = "lame --quiet -b 128 '" + (dir / "in.wav").string() + "' '" +
                              (dir / "song.mp3").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << "lame must be installed (scripts/setup.sh)";
  auto clip = AudioClip::LoadFile(dir / "song.mp3");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frequency(), 44100);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_NEAR(static_cast<double>(clip->samples()), static_cast<double>(frames), 1152.0);
  // One MPEG frame in milliseconds, about 26.1 at this rate.
  EXPECT_NEAR(static_cast<double>(clip->lengthMilliseconds()), frames * 1000.0 / 44100.0, 1152000.0 / 44100.0);
  fs::remove_all(dir);
}

TEST(AudioDecodeTest, MissingOrDamagedFilesGiveNoClip) {
  const fs::path dir = TempDir();
  // The stream is a temporary, so the text is on disk by the end of this statement. It starts like
  // a WAV file, so the loader has to look beyond the first four bytes.
  std::ofstream(dir / "junk.wav") << "RIFF not really a wave file";
  EXPECT_EQ(AudioClip::LoadFile(dir / "junk.wav"), nullptr);
  EXPECT_EQ(AudioClip::LoadFile(dir / "absent.ogg"), nullptr);
  fs::remove_all(dir);
}

}  // namespace
