/*
 * Runs the frame rate and memory overlays on engine frames of a chosen length and checks their
 * figures, their debug text and finally their pixels. Time is simulated: the seconds passed to
 * Frame decide the measured rate, so the results do not depend on the speed of the machine. The
 * process memory test is the exception, as it reads the real heap before and after an allocation.
 * Overlay requests are static, so the fixture withdraws them after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/debug/DebugGui.h"
#include "engine/debug/ProcessMemory.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/Screenshot.h"
#include "platform/DiagnosticsOverlays.h"
#include "platform/FPSCounterManager.h"
#include "platform/ShowFPS.h"
#include "ui/SDKManager.h"

namespace {

class DiagnosticsOverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.scenes().CreateEmptyScene("Game"); }
  void TearDown() override { DiagnosticsOverlays::Request(false, false); }
  void Frames(int count, double seconds) {
    for (int i = 0; i < count; ++i) engine.Frame(seconds);
  }
  engine::Engine engine;
};

TEST_F(DiagnosticsOverlaysTest, ShowFpsReportsThirtyAfterTwoSecondsAtItsTargetRate) {
  auto* overlay = engine::GameObject::Create("Overlay")->AddComponent<ShowFPS>();
  Frames(1, 1.0 / 30);
  EXPECT_EQ(engine.time().targetFrameRate(), 30);
  // With the frame above this makes 60 frames of 1/30 s, which only just adds up to two seconds;
  // the two frames after the check carry the overlay past its measuring point.
  Frames(59, 1.0 / 30);
  EXPECT_FLOAT_EQ(overlay->m_FPS, 0.0f) << "nothing measured before two seconds have passed";
  Frames(2, 1.0 / 30);
  EXPECT_NEAR(overlay->m_FPS, 30.0f, 0.6f);
  EXPECT_LE(overlay->m_FrameCount, 1) << "the count starts again after each measurement";
  const auto& texts = engine::DebugGui::Get().lastTexts();
  ASSERT_EQ(texts.size(), 1u);
  // Only the start of the text is compared, which leaves the remaining digits free.
  EXPECT_EQ(texts[0].rfind("FPS: 3", 0), 0u) << texts[0];
}

TEST_F(DiagnosticsOverlaysTest, TheCounterUpdatesTwiceASecondWithTheProcessMemory) {
  auto* counter = engine::GameObject::Create("Overlay")->AddComponent<FPSCounterManager>();
  std::vector<int> figures;
  std::vector<double> updateTimes;
  double now = 0.0;
  const auto run = [&](int frames, double seconds) {
    for (int i = 0; i < frames; ++i) {
      const float before = counter->rateDuration;
      engine.Frame(seconds);
      now += seconds;
      // rateDuration grows until the counter updates and then falls back, so a drop across one
      // frame marks an update. The figure and the simulated time are noted at that moment.
      if (counter->rateDuration < before) {
        figures.push_back(counter->fps);
        updateTimes.push_back(now);
      }
    }
  };
  run(62, 1.0 / 60);  // a second at 60 frames per second
  run(22, 1.0 / 20);  // a second at 20
  ASSERT_EQ(figures.size(), 4u) << "twice a second";
  // Frames over a little more than half a second, truncated.
  EXPECT_EQ(figures[0], 59);
  EXPECT_EQ(figures[1], 59);
  EXPECT_EQ(figures[3], 19) << "the third half second still held frames of both rates";
  // Updates fall on whole frames, so the gap depends on the rate: 31 frames of 1/60 s are about
  // 0.517 s and 11 frames of 1/20 s are 0.55 s. Both lie within 0.48 to 0.56.
  for (size_t i = 1; i < updateTimes.size(); ++i) EXPECT_NEAR(updateTimes[i] - updateTimes[i - 1], 0.52, 0.04);
  const auto& all = engine::DebugGui::Get().lastTexts();
  // The renderer's frame count first, then memory and the frame rate.
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0].rfind("draw calls: ", 0), 0u);
  EXPECT_EQ(all[3].rfind("GL ms: ", 0), 0u);
  const std::vector<std::string> texts(all.end() - 3, all.end());
  EXPECT_EQ(texts[0].rfind("总内存：", 0), 0u);
  EXPECT_EQ(texts[1].rfind("堆内存：", 0), 0u);
  EXPECT_EQ(texts[2], "FPS：19");
  // The label is cut off by its length in bytes, which suits its multi-byte characters, and stoll
  // ignores whatever follows the digits.
  EXPECT_GT(std::stoll(texts[0].substr(std::string("总内存：").size())), 0);
}

TEST(ProcessMemoryTest, TheHeapFigureFollowsALargeAllocation) {
  const engine::ProcessMemory before = engine::ProcessMemory::Read();
  EXPECT_GE(before.allocatedBytes, before.heapInUseBytes);
  EXPECT_GT(before.residentBytes, 0);
  // This is 64 MiB. The block must stay alive until the second reading, or the heap figure would
  // not have to include it.
  auto block = std::make_unique<char[]>(64u << 20);
  block[0] = 1;
  const engine::ProcessMemory after = engine::ProcessMemory::Read();
  EXPECT_GE(after.heapInUseBytes - before.heapInUseBytes, int64_t{64} << 20);
  EXPECT_GE(after.allocatedBytes, after.heapInUseBytes);
}

TEST_F(DiagnosticsOverlaysTest, RequestedOverlaysRideOnTheServiceRoot) {
  // The request has to come before Create, because the overlays are looked up on the root straight
  // afterwards, with no frame in between.
  DiagnosticsOverlays::Request(true, true);
  VorniskTools::SDKManager::Create();
  engine::GameObject* root = VorniskTools::SDKManager::RootObject();
  EXPECT_NE(root->GetComponent<ShowFPS>(), nullptr);
  EXPECT_NE(root->GetComponent<FPSCounterManager>(), nullptr);
}

// Drawn with the OpenGL renderer on the offscreen driver over the frame; TEMPOSIGHT_SHOT_DIR
// keeps the picture.
TEST(DiagnosticsOverlaysDrawTest, TheFrameRateIsDrawnInOrangeOnTop) {
  engine::Engine engine;
  engine.scenes().CreateEmptyScene("Game");
  OffscreenRender render{engine, 360, 640};
  ASSERT_TRUE(render.ok());
  engine::GameObject* overlays = engine::GameObject::Create("Overlays");
  overlays->AddComponent<ShowFPS>();
  overlays->AddComponent<FPSCounterManager>();
  // 130 frames at 1/60 s are about 2.17 s, enough for ShowFPS to pass its two-second measuring
  // period and have a figure to draw.
  for (int i = 0; i < 130; ++i) render.Frame(1.0 / 60);
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
    engine::Screenshot::CaptureToPng(std::string(dir) + "/fps_overlays.png");
  }
  int orange = 0, white = 0;
  for (int y = 20; y < 70; ++y) {
    for (int x = 50; x < 350; ++x) {
      const glm::ivec3 c = render.At(x, y);
      // Orange here means strong red, middling green and little blue, so white text does not
      // count. Anti-aliased edges may miss these ranges, so the checks ask for a minimum number of
      // pixels and not an exact one.
      if (c.x > 200 && c.y > 90 && c.y < 170 && c.z < 60) ++orange;
    }
  }
  for (int y = 330; y < 400; ++y) {
    for (int x = 20; x < 340; ++x) {
      const glm::ivec3 c = render.At(x, y);
      if (c.x > 200 && c.y > 200 && c.z > 200) ++white;
    }
  }
  EXPECT_GT(orange, 100);
  EXPECT_GT(white, 50);
}

}  // namespace
