#include <gtest/gtest.h>

#include <vector>

#include "content/NetworkTool.h"
#include "engine/ui/Text.h"
#include "meta/BattleManager.h"
#include "ui/MatchPanel.h"
#include "ui/MenuFixture.h"

namespace {

// The match screen opened by the menu's battle button, on a stepped clock: the players appear one
// by one, the last at T, the song is drawn at T + 0.5 s and the run's download starts 1.5 s after
// its name shows.
class MatchPanelTest : public MenuFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    // Songs 1 and 2 have an online level, song 3 has none.
    nlohmann::json list = nlohmann::json::array();
    for (const MenuSong& s : Songs(3)) {
      list.push_back(Record(1000 + s.id, s, "normal"));
      if (s.id != 3) list.push_back(Record(3000 + s.id, s, "online"));
    }
    WriteResource("GameData/SongList_v2", Encrypt(list.dump()));
    PlayerLocalData::InitData();
    PlayerLocalData::SetPlayerStar(30);
    DataManager::Instance();
    manager = UIManager::Instance();
    NetworkTool::SetProbe([] { return true; });
  }
  void TearDown() override {
    NetworkTool::Reset();
    MenuFixture::TearDown();
  }
};

TEST_F(MatchPanelTest, PlayersAppearOneByOneThenTheSongIsDrawnAndItsDownloadStarts) {
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  Press(Child(view->gameObject(), "BattleBtnClick"));
  auto* panel = manager->GetPanel<MatchPanel>(UIType::MATCH);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->IsShown());
  const float T = panel->matchSucesTime;
  EXPECT_TRUE(T >= 5.0f && T <= 10.0f) << T;

  // When each row first shows, and when the song is drawn and the download panel opens.
  std::vector<float> shownAt(4, -1.0f);
  float drawnAt = -1.0f;
  float downloadAt = -1.0f;
  for (int frame = 0; frame < 60 * 20 && downloadAt < 0.0f; ++frame) {
    runner.Step();
    const float t = panel->matchTime;
    for (size_t i = 0; i < 4; ++i) {
      if (shownAt[i] < 0.0f && panel->rows[i].root.Get()->activeSelf()) shownAt[i] = t;
    }
    if (drawnAt < 0.0f && panel->isSelectSong) drawnAt = t;
    if (manager->IsActive(UIType::DOWNLOAD)) downloadAt = t;
  }
  const float frame = 1.0f / 60.0f;
  EXPECT_NEAR(shownAt[0], 0.25f, 2 * frame);
  EXPECT_NEAR(shownAt[3], T, 2 * frame);
  for (size_t i = 1; i < 4; ++i) EXPECT_LE(shownAt[i - 1], shownAt[i]) << "in slot order";
  EXPECT_NEAR(drawnAt, T + 0.5f, 2 * frame);
  // The draw animation (0.6 s, then two loops of 0.5 s) and the 1.5 s with the name.
  EXPECT_NEAR(downloadAt, T + 0.5f + 0.6f + 1.0f + 1.5f, 4 * frame);
  EXPECT_FALSE(panel->IsShown());
  ASSERT_NE(panel->curSong, nullptr);
  EXPECT_EQ(panel->curSong->Difficulty, "online");
  EXPECT_EQ(panel->curSong->LevelID - 3000, panel->curSong->SongID) << "the online level of the drawn song";
  // The rows show the manager's four players.
  EXPECT_EQ(panel->rows[0].name.Get()->text(), "You");
  EXPECT_EQ(panel->rows[2].winRate.Get()->text(), "Win: " + std::to_string(BattleManager::Instance()->UserList[2]->winRate));
}

}  // namespace
