#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GameplayFixture.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/Screenshot.h"
#include "player/PlayerLocalData.h"
#include "ui/UIManager.h"
#include "gameplay/Run.h"

namespace {

// The revive panel and the pause form over a run, drawn by the OpenGL renderer on the offscreen
// driver. Set TEMPOSIGHT_SHOT_DIR to keep the pictures.
class RunPanelsScreenshotTest : public GameplayFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(render.ok());
    GameplayFixture::SetUp();
    game->panelOpener = nullptr;
    UIManager::Instance();
    PlayerLocalData::SetCoin(1250);
    levelText = "[]";
    EventManager<MainSceneEvent, GamePlayList>::PostNotification(MainSceneEvent::GamePlay, nullptr,
                                                                 GamePlayList{Song(), nullptr, 3});
    Frames(3);
    Start();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) render.Frame();
  }
  void Keep(const char* name) const {
    if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
      engine::Screenshot::CaptureToPng(std::string(dir) + "/" + name);
    }
  }
  // The pixel under a point of the 720-wide canvas (centre origin, y up).
  glm::ivec3 AtCanvas(float x, float y) const {
    const float scale = static_cast<float>(render.width) / 720.0f;
    return render.At(static_cast<int>(render.width / 2 + x * scale), static_cast<int>(render.height / 2 - y * scale));
  }

  OffscreenRender render{engine, 540, 960};
};

TEST_F(RunPanelsScreenshotTest, RevivePanelIsDrawnOverTheLostRun) {
  while (game->run().HP > 0) {
    game->run().IsImmune = false;
    LoseHp();
  }
  Frames(150);  // the decision after 2 s, then the opening animation
  ASSERT_TRUE(UIManager::Instance()->IsActive(UIType::REVIVE));
  Keep("revive.png");
  // The video button is green, the coin button orange.
  const glm::ivec3 video = AtCanvas(-150.0f, -230.0f);
  EXPECT_GT(video.y, video.x + 40) << video.x << "," << video.y << "," << video.z;
  const glm::ivec3 coin = AtCanvas(-150.0f, -120.0f);
  EXPECT_GT(coin.x, coin.z + 80) << coin.x << "," << coin.y << "," << coin.z;
}

TEST_F(RunPanelsScreenshotTest, PauseFormShowsRestartAndHome) {
  Frames(10);
  game->ClickPauseBtn();
  Frames(40);
  ASSERT_TRUE(UIManager::Instance()->IsActive(UIType::SETTING));
  Keep("pause.png");
  const glm::ivec3 restart = AtCanvas(-245.0f, -435.0f);
  EXPECT_GT(restart.x, restart.z + 80) << restart.x << "," << restart.y << "," << restart.z;
  const glm::ivec3 home = AtCanvas(245.0f, -435.0f);
  EXPECT_GT(home.y, home.x + 40) << home.x << "," << home.y << "," << home.z;
}

}  // namespace
