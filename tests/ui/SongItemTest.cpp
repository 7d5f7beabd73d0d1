/*
 * Shows the menu over a small made-up catalogue and works on single song rows. The first test
 * follows the difficulty switch from the pressed button to the level the row will play, the stored
 * pick, and the stars, score and sprites drawn for that level. The second checks when a row shows
 * its download mark and size, using files written to the device paths. Level and file state is
 * changed directly in the data, so the row or list is refreshed before it is read again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/DownLoadPanel.h"
#include "ui/MenuFixture.h"
#include "ui/SongItem.h"

namespace {

// The song row's difficulty switch and its download mark, pressed as a player would.
class SongItemTest : public MenuFixture {
 protected:
  // The catalogue must be in place before the menu is shown, because the list is taken from the
  // shown view. A failed assertion here leaves just this helper, and the test body would still run
  // on.
  void Start(std::vector<MenuSong> songs) {
    SetUpMenu(songs);
    view = ShowMenu();
    ASSERT_NE(view, nullptr);
    list = view->songListView.Get();
  }
  // Scrolls first, since an entry outside the viewport may have no row. The list reuses its rows,
  // so a pointer from an earlier call can show another song after a further scroll.
  SongItem* Row(int row) {
    list->ScrollToRow(row);
    return list->ItemForRow(row);
  }
  void PressOnRow(int row, const std::string& handler) {
    SongItem* item = Row(row);
    ASSERT_NE(item, nullptr);
    Press(Child(item->gameObject(), handler));
  }
  static bool Shown(engine::GameObject* object) { return object && object->activeInHierarchy(); }
  // The index follows the switch's buttons: 0 normal, 1 hard, 2 endless. A button that is not set
  // counts as hidden.
  static bool SwitchShows(SongItem* row, size_t i) {
    return row->difficultyBtn[i].Get() && Shown(row->difficultyBtn[i].Get()->gameObject());
  }
  // Counts full icons in both looks, so the same count works for ordinary levels and for endless
  // ones.
  static int FilledStars(SongItem* row) {
    int filled = 0;
    for (const auto& star : row->gradeObj) {
      const std::string& sprite = star.Get()->sprite();
      filled += sprite == "star_full" || sprite == "star_endless_full";
    }
    return filled;
  }

  MainView* view = nullptr;
  SongListView* list = nullptr;
};

TEST_F(SongItemTest, TheSwitchPlaysThePickShowsItsLevelAndKeepsOnlyADepartureFromTheRule) {
  std::vector<MenuSong> songs = Songs(3);
  for (MenuSong& s : songs) s.hard = true;
  Start(songs);
  DataManager* data = DataManager::Instance();
  // Song 1 has its normal level at 1001, hard at 2001 and endless at 4001. Each is given different
  // stars or scores, so what the row draws reveals which level it took them from.
  const SongDataPtr normal = data->GetLevelDataByLevelID(1001);
  const SongDataPtr hard = data->GetLevelDataByLevelID(2001);
  const SongDataPtr endless = data->GetLevelDataByLevelID(4001);
  SongData::SetLevelStar(*hard, 2);
  SongData::SetLevelScore(*hard, 12345);
  SongData::SetLevelScore(*normal, 800);
  list->RefreshItems();

  SongItem* row = Row(0);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(SwitchShows(row, 0));
  EXPECT_TRUE(SwitchShows(row, 1));
  EXPECT_FALSE(SwitchShows(row, 2)) << "no endless level before three stars";
  EXPECT_EQ(row->PlayLevel(), normal);
  EXPECT_EQ(row->bestText.Get()->text(), "Best 800");

  PressOnRow(0, "SelectDifficultyHard");
  EXPECT_EQ(row->PlayLevel(), hard);
  EXPECT_EQ(row->ChosenDifficulty(), "hard");
  // The pick is kept under the song's ID 1, not under the ID of the hard level.
  EXPECT_EQ(PlayerLocalData::GetSongDifficulty(1), "hard");
  EXPECT_EQ(FilledStars(row), 2) << "the hard level's own stars";
  EXPECT_EQ(row->gradeObj[0].Get()->sprite(), "star_full");
  EXPECT_EQ(row->bestText.Get()->text(), "Best 12,345");
  EXPECT_EQ(row->imMode.Get()->sprite(), "pill_hard");
  // The mode mark lights the pressed button from behind.
  EXPECT_FLOAT_EQ(engine::RectTransform::Of(row->imMode.Get()->gameObject())->anchoredPosition().x,
                  engine::RectTransform::Of(row->difficultyBtn[1].Get()->gameObject())->anchoredPosition().x);
  PressOnRow(0, "BtnPlayClick");
  auto* panel = manager->GetPanel<DownLoadPanel>(UIType::DOWNLOAD);
  ASSERT_NE(panel, nullptr);
  // The play button must hand over the picked level, not the one the row would choose by itself.
  EXPECT_EQ(panel->curSong, hard);
  manager->HidePanel(UIType::DOWNLOAD, false);

  // Three stars on the normal level open Endless; the pick of Hard stays.
  SongData::SetLevelStar(*normal, 3);
  // One star on Endless against three on Normal and two on Hard makes the three star counts below
  // distinguishable.
  SongData::SetLevelStar(*endless, 1);
  list->RefreshItems();
  EXPECT_TRUE(SwitchShows(row, 2));
  EXPECT_EQ(row->PlayLevel(), hard);
  // Endless is the rule's own choice now: nothing is kept for it.
  PressOnRow(0, "SelectDifficultyEndless");
  EXPECT_EQ(row->PlayLevel(), endless);
  EXPECT_EQ(PlayerLocalData::GetSongDifficulty(1), "");
  EXPECT_EQ(FilledStars(row), 1);
  EXPECT_EQ(row->gradeObj[0].Get()->sprite(), "star_endless_full") << "crowns for the endless level";
  EXPECT_EQ(row->btnPlay.Get()->gameObject()->GetComponent<engine::Image>()->sprite(), "btn_purple");
  // A cleared song can be played again on Normal.
  PressOnRow(0, "SelectDifficultyNormal");
  EXPECT_EQ(row->PlayLevel(), normal);
  // With three stars the rule would choose Endless, so Normal is now the departure and has to be
  // stored. At the start of the test Normal was the rule's own choice.
  EXPECT_EQ(PlayerLocalData::GetSongDifficulty(1), "normal");
  EXPECT_EQ(FilledStars(row), 3);
  EXPECT_EQ(row->imMode.Get()->sprite(), "pill_normal");
  EXPECT_EQ(row->btnPlay.Get()->gameObject()->GetComponent<engine::Image>()->sprite(), "btn_green");
  // Another row is untouched by it.
  EXPECT_EQ(Row(1)->PlayLevel(), data->GetLevelDataByLevelID(1002));
}

TEST_F(SongItemTest, SongsStillToDownloadShowAMarkAndTheSizeTheListGives) {
  // Songs 7 to 10 have no built-in music or level file; 9 has downloaded both.
  std::vector<MenuSong> songs = Songs(10);
  // Index 6 is song 7. Song 8 is left without a size, while song 9 has one although its files are
  // present, so its size must stay hidden together with the mark.
  songs[6].downloadBytes = 3355443;
  songs[8].downloadBytes = 2000000;
  songs[9].downloadBytes = 25 * 1024 * 1024 + 1;
  Start(songs);
  const SongDataPtr downloaded = DataManager::Instance()->GetLevelDataByLevelID(1009);
  WriteBinary(downloaded->MusicFilePath(), "ID3");
  // Song 9 gets both its music and its level file, as both are part of the download.
  WriteBinary(GameConfig::songLevelPatch() + downloaded->LevelFileName() + ".json", "[]");
  list->RefreshItems();
  struct Case {
    int row;
    bool mark;
    const char* size;  // null: no size shown
  };
  // 3355443 bytes are just under 3.2 times 1048576 and read as 3.2 MB. One byte over 25 MB still
  // reads 25 MB, without a decimal.
  const Case cases[] = {{6, true, "3.2 MB"}, {7, true, nullptr}, {8, false, nullptr}, {9, true, "25 MB"}};
  for (const Case& c : cases) {
    SongItem* row = Row(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    // Looks at the files again, so the mark reflects what is on the device now.
    row->PlayBtnRefresh();
    EXPECT_EQ(Shown(row->downloadMark.Get()), c.mark) << "row " << c.row;
    engine::Text* size = row->downloadSizeText.Get();
    EXPECT_EQ(Shown(size->gameObject()), c.size != nullptr) << "row " << c.row;
    if (c.size) {
      EXPECT_EQ(size->text(), c.size) << "row " << c.row;
    }
  }
  // Once the files are on the device the mark goes.
  const SongDataPtr first = DataManager::Instance()->GetLevelDataByLevelID(1007);
  WriteBinary(first->MusicFilePath(), "ID3");
  WriteBinary(GameConfig::songLevelPatch() + first->LevelFileName() + ".json", "[]");
  // The loop ended on row 9, so the list may have to scroll back before song 7 has a row again.
  SongItem* row = Row(6);
  row->PlayBtnRefresh();
  EXPECT_FALSE(Shown(row->downloadMark.Get()));
  EXPECT_FALSE(Shown(row->downloadSizeText.Get()->gameObject()));
}

// 200 KB is 0.195 MB and reads as 0.2 MB, while 40 KB stays in kilobytes, so the unit changes
// somewhere between the two. A size of 10 bytes is raised to 1 KB and does not read as 0.
TEST(SongItemSize, BytesReadAsMegabytesOrKilobytes) {
  EXPECT_EQ(SongItem::SizeText(3355443), "3.2 MB");
  EXPECT_EQ(SongItem::SizeText(25 * 1024 * 1024 + 1), "25 MB");
  EXPECT_EQ(SongItem::SizeText(200 * 1024), "0.2 MB");
  EXPECT_EQ(SongItem::SizeText(40 * 1024), "40 KB");
  EXPECT_EQ(SongItem::SizeText(10), "1 KB");
}

}  // namespace
