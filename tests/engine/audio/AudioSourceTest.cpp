/*
 * Steps a headless engine at 60 frames per second and checks where an audio source stands after a
 * known number of frames. The fixture gives each test an empty scene, a runner and one source; a
 * test sets a clip, plays, steps, and compares the position in samples. On the silent device time
 * moves only with the runner, so the counts are exact: one frame at 44100 Hz and pitch 1 is 44100
 * / 60 = 735 samples. The last test also reads the log file to count a message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"

using namespace engine;

namespace {

// The sample count is seconds times rate cut to a whole number, so Clip(1.0) holds 44100 samples
// and Clip(10.0, 22050) holds 220500.
std::shared_ptr<AudioClip> Clip(double seconds, int rate = 44100) {
  return AudioClip::Create("clip", rate, 1, std::vector<float>(static_cast<size_t>(seconds * rate), 0.1f));
}

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.scenes().CreateEmptyScene("Test");
    source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
  }
  Engine engine;
  // Takes the engine in its initializer, so it must stay declared after it: members are built in
  // declaration order.
  HeadlessRunner runner{engine, 60};
  AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, StartsOnTheSilentDevice) {
  EXPECT_TRUE(AudioSystem::Get().device().FollowsEngineClock());
  EXPECT_TRUE(source->followsEngineClock());
}

// The silent device must advance exactly with the stepped clock at any pitch, so that headless
// runs keep music and track clock identical.
TEST_F(AudioSourceTest, PositionFollowsTheEngineClockTimesPitch) {
  struct Case {
    float pitch;
    int frames;
    int64_t expected;
  };
  // At pitch 1.25, 60 frames give 60 * 735 * 1.25 = 55125; at pitch 2, half the frames reach the
  // same 44100 as the first row.
  for (const Case& c : {Case{1.0f, 60, 44100}, Case{1.25f, 60, 55125}, Case{2.0f, 30, 44100},
                        Case{1.0f, 1, 735}}) {
    source->SetClip(Clip(10.0));
    source->SetPitch(c.pitch);
    source->Play();
    runner.Step(c.frames);
    EXPECT_EQ(source->timeSamples(), c.expected) << "pitch " << c.pitch;
    EXPECT_NEAR(source->heardTime(), c.expected / 44100.0, 1e-9);
    // Stop rewinds to 0, so the next row counts from the start of the clip although the source is
    // shared.
    source->Stop();
  }
}

TEST_F(AudioSourceTest, PauseHoldsAndUnPauseContinues) {
  source->SetClip(Clip(10.0));
  source->Play();
  runner.Step(30);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  runner.Step(180);
  EXPECT_EQ(source->timeSamples(), 22050);
  source->UnPause();
  runner.Step(30);
  EXPECT_EQ(source->timeSamples(), 44100);
  // Play on a paused source continues too; on a playing one it restarts.
  source->Pause();
  source->Play();
  EXPECT_EQ(source->timeSamples(), 44100);
  source->Play();
  EXPECT_EQ(source->timeSamples(), 0);
}

TEST_F(AudioSourceTest, StopRewindsAndTheEndStopsUnlessLooping) {
  source->SetClip(Clip(1.0));
  source->Play();
  runner.Step(30);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->timeSamples(), 0);

  source->Play();
  // One frame more than the 60 the clip lasts, so the end is surely passed; the position then
  // reads 0, not 44100.
  runner.Step(61);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->timeSamples(), 0);

  source->SetLoop(true);
  source->Play();
  runner.Step(90);  // 1.5 s into a 1 s loop
  EXPECT_TRUE(source->isPlaying());
  // 90 * 735 = 66150, less one full loop of 44100.
  EXPECT_EQ(source->timeSamples(), 22050);
}

TEST_F(AudioSourceTest, TimeAndTimeSamplesSetThePosition) {
  source->SetClip(Clip(10.0, 22050));
  source->SetTimeSamples(11025);
  EXPECT_EQ(source->timeSamples(), 11025);
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
  source->SetTime(2.25f);
  // 2.25 * 22050 = 49612.5, and the half sample is dropped.
  EXPECT_EQ(source->timeSamples(), 49612);
  source->Play();
  runner.Step(60);
  // Positions count in the clip's own rate: one second adds 22050 here, not 44100.
  EXPECT_EQ(source->timeSamples(), 49612 + 22050);
  // Beyond the end is clamped to the end, before the start to the start.
  source->SetTimeSamples(-5);
  EXPECT_EQ(source->timeSamples(), 0);
}

TEST_F(AudioSourceTest, SourceWithoutClipIsSilentAndNeverPlays) {
  source->Play();
  runner.Step(10);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->timeSamples(), 0);
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
}

TEST_F(AudioSourceTest, SettingsSurviveADeviceChange) {
  source->SetClip(Clip(10.0));
  source->SetPitch(2.0f);
  source->SetLoop(true);
  source->SetVolume(0.25f);
  // Switched after the settings and before Play: had the pitch been lost, the second would end at
  // 44100 instead of 88200.
  AudioSystem::Get().UseSilentDevice();
  source->Play();
  runner.Step(60);
  EXPECT_EQ(source->timeSamples(), 88200);
  EXPECT_FLOAT_EQ(source->volume(), 0.25f);
  EXPECT_TRUE(source->loop());
}

TEST_F(AudioSourceTest, ClonedSourceHasItsOwnVoice) {
  source->SetClip(Clip(10.0));
  source->SetPitch(1.5f);
  GameObject* copy = Instantiate(source->gameObject());
  auto* other = copy->GetComponent<AudioSource>();
  ASSERT_NE(other, nullptr);
  EXPECT_FLOAT_EQ(other->pitch(), 1.5f);
  source->Play();
  runner.Step(60);
  EXPECT_FALSE(other->isPlaying());
  EXPECT_EQ(other->timeSamples(), 0);
  EXPECT_EQ(source->timeSamples(), 66150);
}

// No sound card here: with no usable driver OpenAL opens nothing, and the engine stays on the
// silent device and says so once.
TEST_F(AudioSourceTest, NoOutputFallsBackToTheSilentDeviceAndLogsOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("temposight_fallback_" + std::to_string(::getpid()));
  // Process ids come round again: a log left by an earlier process must not be counted.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Log::ToFile(dir);
  setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
  source->SetClip(Clip(2.0));
  // Called twice on purpose, since a single try could not show that the message is held back the
  // second time.
  EXPECT_FALSE(AudioSystem::Get().OpenOutput());
  EXPECT_FALSE(AudioSystem::Get().OpenOutput());
  EXPECT_TRUE(AudioSystem::Get().device().FollowsEngineClock());
  source->Play();
  runner.Step(60);
  EXPECT_EQ(source->timeSamples(), 44100);
  // Buffered lines must reach the file before it is read below.
  Log::Flush();
  std::ifstream in(dir / "temposight.log");
  std::stringstream text;
  text << in.rdbuf();
  int count = 0;
  for (size_t at = text.str().find("silent device"); at != std::string::npos;
       at = text.str().find("silent device", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
