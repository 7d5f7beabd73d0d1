#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "content/ContentFixture.h"
#include "engine/core/GameObject.h"
#include "engine/render/OffscreenRender.h"
#include "gameplay/GameManager.h"
#include "gameplay/Run.h"
#include "ui/GameOverPanel.h"
#include "player/PlayerLocalData.h"
#include "ui/UIManager.h"

namespace {

// The results panel drawn by the OpenGL renderer on the offscreen driver. Set
// TEMPOSIGHT_SHOT_DIR to keep the picture.
class GameOverPanelScreenshotTest : public ContentFixture {
 protected:
  OffscreenRender render{engine(), 360, 640};
};

TEST_F(GameOverPanelScreenshotTest, ResultsAreDrawn) {
  ASSERT_TRUE(render.ok());
  PlayerLocalData::InitData();
  PlayerLocalData::SetIsFirstPlay(false);
  PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
  PlayerLocalData::SetPlayerStar(11);
  auto* game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
  auto song = std::make_shared<SongData>();
  song->LevelID = 1001;
  song->SongName = "Emberline";  // not the trial song: no offer covers the results
  song->Artist = "Tempo";
  song->Difficulty = "normal";
  game->playingSong = song;
  game->run().Star = 3;
  game->run().Score = 123456;
  game->run().ExtraCoinNum = 42;
  ASSERT_NE(UIManager::Instance()->ShowPanel(UIType::GAMEOVER, true), nullptr);
  for (int i = 0; i < 200; ++i) render.Frame();
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
    engine::Screenshot::CaptureToPng(std::string(dir) + "/results.png");
  }
  // The middle star, lit: gold at the centre of its place (canvas (0, 270) at half scale).
  const glm::ivec3 starCentre = render.At(180, 320 - 135 - 10);
  EXPECT_GT(starCentre.x, 200);
  EXPECT_GT(starCentre.y, 140);
  EXPECT_LT(starCentre.z, 140) << starCentre.x << "," << starCentre.y << "," << starCentre.z;
}

}  // namespace

namespace {

// A failed run's results under the rating prompt, upright at the game's size and in a wide window.
// The verdict above the prompt is drawn in red; TEMPOSIGHT_SHOT_DIR keeps the pictures.
void DrawFailedResultsUnderThePrompt(OffscreenRender& render, const std::string& picture) {
  ASSERT_TRUE(render.ok());
  PlayerLocalData::InitData();
  PlayerLocalData::SetIsFirstPlay(false);
  PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
  auto* game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
  auto song = std::make_shared<SongData>();
  song->LevelID = 1001;
  song->SongName = "Emberline";
  song->Difficulty = "normal";
  song->HP = 3;
  SongData::SetLevelScore(*song, 54321);
  game->playingSong = song;
  ::Run& run = game->run();
  run.Begin(::Run::LevelOf(*song));
  for (int i = 0; i < 120; ++i) {
    run.stats.AddHitError(i % 9 * 7 - 20);
    if (i % 5 == 0) {
      run.Cool(NoteType::Normal);
    } else {
      run.Perfect(NoteType::Normal);
    }
  }
  for (int i = 0; i < 6; ++i) run.Miss(NoteType::Normal);
  run.Finish(false);
  run.Star = 1;
  auto* results = dynamic_cast<GameOverPanel*>(UIManager::Instance()->ShowPanel(UIType::GAMEOVER, true));
  ASSERT_NE(results, nullptr);
  results->ShowRate();
  // Both panels opened with their animations.
  for (int i = 0; i < 60; ++i) render.Frame();
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) engine::Screenshot::CaptureToPng(std::string(dir) + "/" + picture);
  // "Failed" stands at canvas (0, 428), 400 x 40, above the prompt: some of its pixels are red.
  const float scale = std::min(render.width / 720.0f, render.height / 1280.0f);
  int red = 0;
  for (int y = static_cast<int>(render.height / 2 - 448 * scale); y < render.height / 2 - 408 * scale; ++y) {
    for (int x = static_cast<int>(render.width / 2 - 200 * scale); x < render.width / 2 + 200 * scale; ++x) {
      const glm::ivec3 p = render.At(x, y);
      red += p.x > 80 && p.x > 2 * p.y && p.x > 2 * p.z;
    }
  }
  EXPECT_GT(red, 20) << picture;
}

class FailedResultsUprightTest : public ContentFixture {
 protected:
  OffscreenRender render{engine(), 720, 1280};
};

TEST_F(FailedResultsUprightTest, TheVerdictIsDrawnAboveTheRatingPrompt) {
  DrawFailedResultsUnderThePrompt(render, "results_failed_rate_720x1280.png");
}

class FailedResultsWideTest : public ContentFixture {
 protected:
  OffscreenRender render{engine(), 1280, 720};
};

TEST_F(FailedResultsWideTest, TheVerdictIsDrawnAboveTheRatingPrompt) {
  DrawFailedResultsUnderThePrompt(render, "results_failed_rate_1280x720.png");
}

}  // namespace
