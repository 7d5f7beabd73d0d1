#include <gtest/gtest.h>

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
