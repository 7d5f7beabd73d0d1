#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "content/ContentFixture.h"
#include "engine/core/GameObject.h"
#include "engine/render/OffscreenRender.h"
#include "gameplay/GameManager.h"
#include "gameplay/Run.h"
#include "ui/TrialPanel.h"
#include "player/PlayerLocalData.h"
#include "ui/UIManager.h"

namespace {

// The trial offer over the results of the first "Windfall" run, drawn by the OpenGL renderer on
// the offscreen driver. Set TEMPOSIGHT_SHOT_DIR to keep the picture.
class TrialPanelScreenshotTest : public ContentFixture {
 protected:
  OffscreenRender render{engine(), 360, 640};
};

TEST_F(TrialPanelScreenshotTest, TheOfferShowsTheTrialLooksColour) {
  ASSERT_TRUE(render.ok());
  PlayerLocalData::InitData();
  PlayerLocalData::SetIsFirstPlay(false);
  PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
  auto* game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
  auto song = std::make_shared<SongData>();
  song->LevelID = 1001;
  song->SongName = "Windfall";
  song->Difficulty = "normal";
  game->playingSong = song;
  game->run().Star = 2;
  game->run().Score = 4321;
  ASSERT_NE(UIManager::Instance()->ShowPanel(UIType::GAMEOVER, true), nullptr);
  for (int i = 0; i < 240; ++i) render.Frame();  // past the "no" button's fade
  ASSERT_TRUE(UIManager::Instance()->IsActive(UIType::TRIAL));
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
    engine::Screenshot::CaptureToPng(std::string(dir) + "/trial.png");
  }
  // Between the two middle lanes of the preview (canvas (0, 130) at half scale): the sunset orange.
  const glm::ivec3 preview = render.At(180, 320 - 65);
  EXPECT_GT(preview.x, 200);
  EXPECT_GT(preview.y, 100);
  EXPECT_LT(preview.y, 180);
  EXPECT_LT(preview.z, 120) << preview.x << "," << preview.y << "," << preview.z;
}

}  // namespace
