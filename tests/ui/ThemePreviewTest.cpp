#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/Screen.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameplayFixture.h"
#include "player/PlayerLocalData.h"
#include "ui/ThemeItem.h"
#include "ui/ThemePanel.h"
#include "ui/UIManager.h"

namespace {

// The theme panel over the game scene: a tap on an entry loads its look behind the menu. The
// picture is kept when TEMPOSIGHT_SHOT_DIR names a folder.
class ThemePreviewTest : public GameplayFixture {
 protected:
  ThemePanel* Open() { return dynamic_cast<ThemePanel*>(UIManager::Instance()->ShowPanel(UIType::THEME_MAIN, false)); }
};

TEST_F(ThemePreviewTest, TheShownLookIsPreviewedAndATapLoadsAnother) {
  game->LoadSceneObj(7);
  ThemePanel* panel = Open();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->Item(7)->IsCheck) << "the look behind the menu is the previewed one";
  panel->Item(6)->BtnCheck();
  EXPECT_EQ(game->CurrentSceneIndex, 6);
  runner.RunFor(0.2);
  EXPECT_TRUE(game->isCanRoll) << "the previewed scene rolls";
  EXPECT_FALSE(panel->Item(7)->IsCheck);
  EXPECT_EQ(panel->curItem.Get(), panel->Item(6));
}

class ThemePanelScreenshotTest : public ThemePreviewTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(render.ok());
    ThemePreviewTest::SetUp();
  }
  OffscreenRender render{engine, 360, 640};
};

TEST_F(ThemePanelScreenshotTest, ThePanelIsDrawnOverThePreviewedLook) {
  PlayerLocalData::SetCoin(2480);
  PlayerLocalData::SetPlayerStar(11);
  ThemePanel* panel = Open();
  ASSERT_NE(panel, nullptr);
  panel->Item(4)->BtnCheck();
  for (int i = 0; i < 30; ++i) render.Frame();
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) engine::Screenshot::CaptureToPng(std::string(dir) + "/themes.png");
  EXPECT_EQ(game->CurrentSceneIndex, 4);
  // The star bar of the previewed theme: 11 of 18 stars lit, the rest dark (canvas y -445, bar
  // from x -190 to 230; 720 x 1280 drawn at half scale).
  const auto at = [this](float x, float y) { return render.At(static_cast<int>(180 + x / 2), static_cast<int>(320 - y / 2)); };
  const glm::ivec3 lit = at(-100.0f, -445.0f);
  const glm::ivec3 dark = at(200.0f, -445.0f);
  EXPECT_TRUE(lit.x > 200 && lit.y > 120) << lit.x << "," << lit.y << "," << lit.z;
  EXPECT_LT(dark.x, 150) << dark.x << "," << dark.y << "," << dark.z;
}

}  // namespace
