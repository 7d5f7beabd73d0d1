/*
 * These tests press the buttons of the daily challenge panel as a player would, from the menu
 * through to payment, play and preview. The fixture sets the clock and writes a two-song daily
 * list before the menu is set up. The panel takes its song, stars and rewards from the challenge
 * manager, so a test changes those first and then refreshes or reopens the panel to see them.
 * Closing the panel brings the menu's red dot up to date.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/DownLoadPanel.h"
#include "engine/render/Screenshot.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/ChallengeManager.h"
#include "ui/ChanllengePanel.h"
#include "ui/MenuFixture.h"
#include "ui/SongItem.h"

namespace {

class ChanllengePanelTest : public MenuFixture {
 protected:
  void SetUp() override {
    clock->SetLocal(2026, 12, 31, 20, 0, 0);
    engine().SetWallClock(clock);
    // Two daily songs: 101 with normal and endless levels, 102 with a normal level only.
    MenuSong first;
    first.id = 101;
    first.name = "Windfall";
    MenuSong second;
    second.id = 102;
    second.name = "Lowtide";
    nlohmann::json list = nlohmann::json::array(
        {Record(1101, first, "normal"), Record(4101, first, "endless"), Record(1102, second, "normal")});
    WriteResource("GameData/DailySongList", Encrypt(list.dump()));
    SetUpMenu(Songs(3));
  }

  // Goes through the menu button and lets 60 frames pass before handing out the panel. The result
  // can be null, so callers check it.
  ChanllengePanel* OpenFromMenu(MainView* view) {
    Press(Child(view->gameObject(), "DailySongBtnClick"));
    for (int i = 0; i < 60; ++i) runner.Step();
    return manager->GetPanel<ChanllengePanel>(UIType::CHALLENGE);
  }
  // An unset reference reads as empty text, so a missing label fails the comparison instead of
  // crashing.
  static std::string TextOf(const engine::Ref<engine::Text>& text) { return text.Get() ? text.Get()->text() : ""; }
  // Takes the level by id rather than by today's song, so a test can give stars to a song whose
  // day has not come yet. The id must be in the daily list.
  static void Stars(int levelId, int stars) {
    SongData::SetLevelStar(*ChallengeManager::Instance()->GetLevelDataByLevelID(levelId), stars);
  }

  std::shared_ptr<engine::ManualWallClock> clock = std::make_shared<engine::ManualWallClock>();
};

TEST_F(ChanllengePanelTest, BothRewardsArePaidOnceAndTheMenuDotFollows) {
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->dailyRedSP.Get()->activeSelf());
  ChanllengePanel* panel = OpenFromMenu(view);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->IsShown());
  EXPECT_EQ(TextOf(panel->songNameText), "Windfall");
  // The index counts from 1: 1 is the normal reward, 2 the endless one, and 0 means both are
  // taken.
  EXPECT_EQ(panel->achieveIdx, 1);
  EXPECT_EQ(TextOf(panel->achieveTitleText), "Achievement(1/2)");
  EXPECT_EQ(TextOf(panel->achieveDescText), "Got 3 stars");
  EXPECT_EQ(TextOf(panel->achieveCoinText), "20");
  EXPECT_EQ(TextOf(panel->stageText), "Normal");

  PlayerLocalData::SetCoin(100);
  Press(Child(panel->gameObject(), "AchieveBtnClick"));
  EXPECT_EQ(PlayerLocalData::Coin(), 100) << "no reward before three stars";

  Stars(1101, 3);
  Stars(4101, 3);
  // The stars were set without the panel knowing; the refresh makes it read them again. With three
  // stars on normal, the endless level becomes the stage.
  panel->RefreshUI();
  EXPECT_EQ(TextOf(panel->stageText), "Endless");
  EXPECT_EQ(panel->gradeMarks[2].Get()->sprite(), "icon_crown");
  Press(Child(panel->gameObject(), "AchieveBtnClick"));
  EXPECT_EQ(PlayerLocalData::Coin(), 120);
  // Taking a reward moves the panel straight to the next one, so the same button now pays the 50
  // coins for the crowns.
  EXPECT_EQ(panel->achieveIdx, 2);
  EXPECT_EQ(TextOf(panel->achieveDescText), "Got 3 crowns");
  Press(Child(panel->gameObject(), "AchieveBtnClick"));
  EXPECT_EQ(PlayerLocalData::Coin(), 170);
  EXPECT_EQ(panel->achieveIdx, 0);
  EXPECT_TRUE(panel->completedMark.Get()->activeSelf());
  EXPECT_FALSE(panel->achieveCoinText.Get()->gameObject()->activeSelf());
  Press(Child(panel->gameObject(), "AchieveBtnClick"));
  EXPECT_EQ(PlayerLocalData::Coin(), 170) << "both taken: 70 coins per song";

  // Reopened the same day: nothing more to take.
  panel->RefreshUI();
  EXPECT_EQ(panel->achieveIdx, 0);
  Press(Child(panel->gameObject(), "CloseClick"));
  EXPECT_FALSE(view->dailyRedSP.Get()->activeSelf());
}

TEST_F(ChanllengePanelTest, ThreeStarsOfANewDaySongLightTheDotAndPlayOpensTheLevel) {
  MainView* view = ShowMenu();
  ChanllengePanel* panel = OpenFromMenu(view);
  ASSERT_NE(panel, nullptr);
  Press(Child(panel->gameObject(), "PlayBtnClick"));
  auto* download = manager->GetPanel<DownLoadPanel>(UIType::DOWNLOAD);
  ASSERT_NE(download, nullptr);
  ASSERT_NE(download->curSong, nullptr);
  // Without three stars on the normal level, that level is the one to play, although an endless
  // one exists.
  EXPECT_EQ(download->curSong->LevelID, 1101);
  EXPECT_TRUE(download->curSong->isDailySong);
  manager->HidePanel(UIType::DOWNLOAD, false);

  // The next day's song has three stars from an earlier round: the dot lights at once.
  clock->SetLocal(2027, 1, 1, 0, 0, 5);
  // Set while the panel still shows the first song, and before closing, because closing is when
  // the dot is worked out again.
  Stars(1102, 3);
  Press(Child(panel->gameObject(), "CloseClick"));
  EXPECT_TRUE(view->dailyRedSP.Get()->activeSelf());
  for (int i = 0; i < 60; ++i) runner.Step();  // the closing animation
  panel = OpenFromMenu(view);
  EXPECT_EQ(TextOf(panel->songNameText), "Lowtide");
  // No endless level: the normal one stays the level to play.
  Press(Child(panel->gameObject(), "PlayBtnClick"));
  // Three stars would normally lead on to endless; song 102 has none, so the choice stays at 1102.
  EXPECT_EQ(manager->GetPanel<DownLoadPanel>(UIType::DOWNLOAD)->curSong->LevelID, 1102);
}

TEST_F(ChanllengePanelTest, ThePreviewTurnsThePictureAndStopsOnASecondPressOrOnClosing) {
  ChanllengePanel* panel = OpenFromMenu(ShowMenu());
  ASSERT_NE(panel, nullptr);
  Press(Child(panel->gameObject(), "PlayListenMusic"));
  ASSERT_TRUE(panel->isPlay) << "the song ships with a preview clip";
  EXPECT_EQ(panel->listenIcon.Get()->sprite(), "icon_listen_playing");
  for (int i = 0; i < 30; ++i) runner.Step();
  // The picture turns towards negative angles; half a minute is not needed, 30 frames already take
  // it past 5 degrees.
  EXPECT_LT(panel->songPic.Get()->transform()->localEulerAngles().z, -5.0f);
  Press(Child(panel->gameObject(), "PlayListenMusic"));
  EXPECT_FALSE(panel->isPlay);
  // Stopping puts the picture back upright, exactly at 0, rather than leaving it where it was.
  EXPECT_EQ(panel->songPic.Get()->transform()->localEulerAngles().z, 0.0f);
  EXPECT_EQ(panel->listenIcon.Get()->sprite(), "icon_listen");

  // Started afresh, so that closing has a running preview to stop.
  Press(Child(panel->gameObject(), "PlayListenMusic"));
  ASSERT_TRUE(panel->isPlay);
  Press(Child(panel->gameObject(), "CloseClick"));
  EXPECT_FALSE(panel->isPlay);
}

TEST_F(ChanllengePanelTest, ABrokenCachedSongPictureIsDeletedAndTheDefaultShown) {
  const std::string path = SongItem::CoverFilePath(101);
  // The file must be there before the panel opens, since opening is what loads the picture.
  WriteBinary(path, "not a picture");
  ChanllengePanel* panel = OpenFromMenu(ShowMenu());
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(panel->songPic.Get()->sprite(), "ui_disc");
  // Null here means that no picture from the cache is in use.
  EXPECT_EQ(panel->delectSp, nullptr);

  // A good picture in the cache is shown; an 8-pixel one counts as broken.
  for (int size : {8, 32}) {
    // Four bytes a pixel, so 256 bytes for size 8 and 4096 for size 32.
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 200);
    ASSERT_TRUE(engine::Screenshot::WritePng(path, rgba, size, size));
    panel->RefreshUI();
    EXPECT_EQ(std::filesystem::exists(path), size == 32) << size;
    EXPECT_EQ(panel->delectSp != nullptr, size == 32) << size;
  }
}

}  // namespace
