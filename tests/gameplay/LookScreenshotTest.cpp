#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/Screenshot.h"

namespace {

// Every look drawn at a fixed moment of a run (sky, scenery with fog, notes in flight, speed lines,
// the HUD with a score) and compared with a reference picture taken from the renderer before draw
// batching. Changes to how frames are drawn must not change what a player sees.
// TEMPOSIGHT_UPDATE_SCREENSHOTS=1 writes the references instead of comparing.
class LookScreenshotTest : public GameplayFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(render.ok());
    GameplayFixture::SetUp();
  }

  void DrawRunMoment(int look) {
    std::string level = "[";
    for (int i = 0; i < 40; ++i) {
      level += (i ? "," : "") + std::string("[") + std::to_string(500 + 150 * i) + ",\"" + std::to_string(i % 4) + "\",1,0,0,0,0]";
    }
    level += "]";
    levelText = level;
    EventManager<MainSceneEvent, GamePlayList>::PostNotification(MainSceneEvent::GamePlay, nullptr,
                                                                 GamePlayList{Song(), nullptr, look});
    for (int i = 0; i < 3; ++i) render.Frame();
    Start();
    game->AddScore(98765);
    for (int i = 0; i < 100; ++i) render.Frame();
  }

  static std::filesystem::path Reference(int look) {
    return std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/screenshots" / ("look" + std::to_string(look) + ".png");
  }

  OffscreenRender render{engine, 270, 480};
};

// Channel difference a pixel may show (rounding in the shaders, glyph edges), and how many pixels
// may pass it (edges of moved primitives), before the look counts as changed.
constexpr int kPixelTolerance = 10;
constexpr double kOutlierShare = 0.003;

TEST_P(LookScreenshotTest, MatchesTheReferencePicture) {
  const int look = GetParam();
  DrawRunMoment(look);
  ASSERT_EQ(render.width, 270);
  ASSERT_EQ(render.height, 480);
  if (std::getenv("TEMPOSIGHT_UPDATE_SCREENSHOTS")) {
    ASSERT_TRUE(engine::Screenshot::WritePng(Reference(look), render.pixels, render.width, render.height));
    GTEST_SKIP() << "reference written: " << Reference(look);
  }
  std::vector<uint8_t> expected;
  int w = 0, h = 0;
  ASSERT_TRUE(engine::Screenshot::ReadPng(Reference(look), expected, w, h)) << Reference(look);
  ASSERT_EQ(w, render.width);
  ASSERT_EQ(h, render.height);
  int outliers = 0, worst = 0;
  for (size_t i = 0; i + 3 < expected.size(); i += 4) {
    int d = 0;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(static_cast<int>(expected[i + c]) - static_cast<int>(render.pixels[i + c])));
    worst = std::max(worst, d);
    if (d > kPixelTolerance) ++outliers;
  }
  const int pixels = w * h;
  EXPECT_LE(outliers, static_cast<int>(pixels * kOutlierShare)) << "look " << look << ": " << outliers << " pixels differ by more than "
                                                                << kPixelTolerance << " (worst " << worst << ")";
  if (HasFailure()) {
    const auto actual = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / ("look" + std::to_string(look) + "-actual.png");
    engine::Screenshot::WritePng(actual, render.pixels, render.width, render.height);
    ADD_FAILURE() << "this frame: " << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(AllLooks, LookScreenshotTest, ::testing::Range(2, 8));

}  // namespace
