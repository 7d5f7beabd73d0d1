#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSystem.h"
#include "gameplay/RunPanelsFixture.h"
#include "player/PlayerLocalData.h"
#include "ui/SettingPanel.h"

namespace {

// The pause menu's effect volume heard on the output: OpenAL's wave driver writes the mix to a
// file in real time, which is searched for the hit sounds before and after the change.
class SettingPanelOutputTest : public RunPanelsFixture {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("temposight-mix-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "alsoft.conf") << "[general]\ndrivers = wave\nfrequency = 44100\nperiod_size = 256\n[wave]\nfile = "
                                       << (dir / "mix.wav").string() << "\n";
    setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
    // The test environment asks for OpenAL's null output; this test needs the wave writer.
    setenv("ALSOFT_DRIVERS", "wave", 1);
    RunPanelsFixture::SetUp();
  }
  void TearDown() override {
    RunPanelsFixture::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Frames for `seconds` of real time, so the mixer plays what was started.
  void Hear(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      runner.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  double Since(std::chrono::steady_clock::time_point t0) const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // The loudest sample of the mix between two times (seconds from the device's opening).
  static float Peak(const engine::DecodedAudio& mix, double from, double to) {
    const size_t a = static_cast<size_t>(std::max(0.0, from) * mix.frequency) * mix.channels;
    const size_t b = std::min(mix.pcm.size(), static_cast<size_t>(to * mix.frequency) * mix.channels);
    float peak = 0.0f;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(mix.pcm[i]));
    return peak;
  }

  std::filesystem::path dir;
};

TEST_F(SettingPanelOutputTest, EffectVolumeZeroSilencesTheHitSoundsOfTheResumedRun) {
  if (!engine::AudioSystem::Get().OpenOutput()) GTEST_SKIP() << "OpenAL's wave output does not open here";
  const auto opened = std::chrono::steady_clock::now();
  Play(Song("normal", 3));
  Start();
  Hear(0.2);
  const double firstHit = Since(opened);
  Perfect();  // the hit sound at the stored effect volume
  Hear(0.6);

  game->ClickPauseBtn();
  runner.RunFor(0.4);
  SettingPanel* panel = ui->GetPanel<SettingPanel>(UIType::SETTING);
  ASSERT_NE(panel, nullptr);
  engine::GameObject* strip = panel->soundTouch.Get();
  const float w = engine::RectTransform::Of(strip)->rect().width;
  const glm::vec2 at = ScreenAt(strip, {-w / 2.0f + 0.0005f * w, 0.0f});
  engine::EventSystem::Get().PointerDown(at);
  runner.Step();
  engine::EventSystem::Get().PointerUp(at);
  runner.Step();
  ASSERT_FLOAT_EQ(PlayerLocalData::SoundsVolume(), 0.0f);
  Press(UIType::SETTING, "CloseClick");
  touch->BeginDragAt(0.0f);
  runner.RunFor(GameManager::kResumeCount + 0.1);
  ASSERT_TRUE(game->IsPlay);
  Hear(0.3);
  const double secondHit = Since(opened);
  Perfect();
  Hear(0.6);
  const double end = Since(opened);
  // Closing the device finishes the file.
  engine::AudioSystem::Get().UseSilentDevice();

  const auto mix = engine::AudioDecoder::DecodeFile(dir / "mix.wav");
  ASSERT_TRUE(mix.has_value());
  ASSERT_GT(mix->Seconds(), secondHit);
  const float before = Peak(*mix, firstHit, firstHit + 0.6);
  const float after = Peak(*mix, secondHit, end);
  EXPECT_GT(before, 0.02f) << "the first hit is heard";
  EXPECT_LT(after, 1e-4f) << "the hit after the change is silent (first " << before << ")";
}

}  // namespace
