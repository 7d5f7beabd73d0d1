#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/Engine.h"
#include "engine/app/EngineSystem.h"
#include "engine/render/RenderScale.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/OffscreenRender.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";
constexpr int kWidth = 144;
constexpr int kHeight = 256;

// Reports every frame as far too slow, so the automatic scale walks down its steps during the run.
struct LateFrames : engine::EngineSystem {
  void OnEndOfFrame() override { engine::RenderScale::Get().OnSceneFrame(1.0, 1.0 / 60); }
};

struct Outcome {
  std::string result;
  std::string replay;
  // The render scales the run's scene was drawn at, and in how many frames.
  float lowest = 1.0f, highest = 0.0f;
  int scenes = 0;
};

// Notes the render scale of every frame that drew the scene.
struct ScaleSeen : engine::EngineSystem {
  Outcome* out = nullptr;
  void OnEndOfFrame() override {
    const engine::RenderSystem::Stats& s = engine::RenderSystem::Get().lastFrameStats();
    if (!out || s.sceneCameras == 0) return;
    ++out->scenes;
    out->lowest = std::min(out->lowest, s.sceneScale);
    out->highest = std::max(out->highest, s.sceneScale);
  }
};

// The fixture level played by the good player (which misses now and then, so judgements vary),
// headless on the null backend or drawn for real with a render-scale choice.
Outcome Play(std::optional<int> choice, bool lateFrames = false) {
  LevelDriver::Options o;
  o.levelFile = kFixtures / "all_types.json";
  o.songRecord = kFixtures / "song_normal.json";
  o.pathWeights = kFixtures / "pathweights.json";
  o.player = "good";
  o.fps = 30;
  o.seed = 5;
  o.version = "test-version";
  ReplayData recorded;
  o.recordInto = &recorded;
  Outcome out;
  o.attach = [&](engine::Engine& engine) -> std::shared_ptr<void> {
    engine::Screen::Get().SetSize(kWidth, kHeight);
    if (!choice) return nullptr;
    auto render = std::make_shared<OffscreenRender>(engine, kWidth, kHeight);
    EXPECT_TRUE(render->ok());
    EXPECT_TRUE(engine::RenderScale::Get().SetChoice(*choice));
    if (lateFrames) engine.System<LateFrames>();
    engine.System<ScaleSeen>().out = &out;
    return render;
  };
  std::string error;
  const auto result = LevelDriver::PlayHeadless(o, error);
  EXPECT_TRUE(result) << error;
  out.result = result ? result->dump() : "";
  out.replay = recorded.ToText();
  return out;
}

// Whatever resolution the scene is drawn at, and when the automatic scale changes it in the
// middle of the run, the run is judged, scored and recorded as the headless run without drawing.
TEST(RenderScaleRunTest, JudgementsScoreAndReplayAreTheSameAtEveryRenderScale) {
  const Outcome headless = Play(std::nullopt);
  ASSERT_NE(headless.result.find("\"ended_by\":\"song_end\""), std::string::npos) << headless.result;
  struct Case {
    int choice;
    bool late;
    float lowest, highest;
  };
  const Case cases[] = {
      {100, false, 1.0f, 1.0f},
      {75, false, 0.75f, 0.75f},
      {50, false, 0.5f, 0.5f},
      {engine::RenderScale::kAuto, true, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("render scale " + std::to_string(c.choice));
    const Outcome drawn = Play(c.choice, c.late);
    EXPECT_EQ(drawn.result, headless.result);
    EXPECT_EQ(drawn.replay, headless.replay);
    EXPECT_GT(drawn.scenes, 300) << "the run's scene was drawn";
    EXPECT_FLOAT_EQ(drawn.lowest, c.lowest);
    EXPECT_FLOAT_EQ(drawn.highest, c.highest);
  }
}

}  // namespace
