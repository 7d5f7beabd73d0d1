/*
 * Renders the leaderboard panel offscreen for a signed-in player and checks one pixel of the
 * result. The login state goes into the key-value store before the panel is shown and given its
 * song, then frames are drawn and the picture is read back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "content/ContentFixture.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/OffscreenRender.h"
#include "meta/RankManager.h"
#include "ui/RankPanel.h"
#include "platform/LocalAds.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"
#include "ui/UIManager.h"

namespace {

// The leaderboard drawn by the OpenGL renderer on the offscreen driver, for a signed-in player
// whose best made the board. Set TEMPOSIGHT_SHOT_DIR to keep the picture.
class RankPanelScreenshotTest : public ContentFixture {
 protected:
  OffscreenRender render{engine(), 360, 640};
};

TEST_F(RankPanelScreenshotTest, TheBoardIsDrawn) {
  ASSERT_TRUE(render.ok());
  PlayerLocalData::InitData();
  auto& store = engine::KeyValueStore::Get();
  store.SetString(VorniskTools::FBManager::kLoggedInKey, "true");
  store.SetString(VorniskTools::FBManager::kIdKey, "77");
  store.SetString(VorniskTools::FBManager::kNameKey, "Ann");
  store.SetString(VorniskTools::FBManager::kAvatarUrlKey, "http://127.0.0.1:1/a.png");
  store.SetString(VorniskTools::FBManager::kAvatarPathKey, (dataDir() / "avatar" / "77.bytes").string());
  LocalAds ads;
  auto song = std::make_shared<SongData>();
  song->LevelID = 1901;
  song->SongID = 901;
  song->SongName = "Windfall";
  song->Difficulty = "normal";
  // The player's best has to beat the lowest row of the board, or the entry is left off and the
  // Holds check below fails.
  song->LevelScore = 52340;
  auto* panel = dynamic_cast<RankPanel*>(UIManager::Instance()->ShowPanel(UIType::RANK, false));
  ASSERT_NE(panel, nullptr);
  panel->InitData(song);
  for (int i = 0; i < 30; ++i) render.Frame();
  // The picture is written before the remaining checks, so it is there to look at even when one of
  // them fails.
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
    engine::Screenshot::CaptureToPng(std::string(dir) + "/leaderboard.png");
  }
  ASSERT_TRUE(RankManager::Instance()->Holds(panel->myData));
  // The first row's gold medal: canvas (-260, 293) at half scale.
  const glm::ivec3 medal = render.At(180 - 130, 320 - 146);
  // Gold means strong red and green with little blue. The pixel is (50, 174): the centre of the
  // 360 by 640 picture is (180, 320), and canvas y grows upwards while the picture's y grows
  // downwards, so 146 is subtracted.
  EXPECT_GT(medal.x, 200);
  EXPECT_GT(medal.y, 150);
  EXPECT_LT(medal.z, 120) << medal.x << "," << medal.y << "," << medal.z;
}

}  // namespace
