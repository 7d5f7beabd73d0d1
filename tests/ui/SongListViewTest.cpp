/*
 * Tests the menu's song list, which serves a long catalogue with a small set of reused rows. Most
 * of the scrolling tests move the list by script, wheel, finger or window size and then call
 * ExpectRowsConsistent, which compares the active rows with songList, bottomIndex and the
 * viewport. Others cover what goes into the list: promotions mixed into the All tab, the New and
 * Hot tabs, and the level a three-star song plays. Two small fixtures build their own catalogues
 * for cases that the forty-song setup does not provide.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "content/SongData.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/MenuFixture.h"
#include "ui/SongItem.h"

namespace {

class SongListViewTest : public MenuFixture {
 protected:
  // Forty songs are far more than the viewport holds, so rows have to be reused as soon as the
  // list scrolls.
  void SetUp() override {
    SetUpMenu(Songs(40));
    view = ShowMenu();
    ASSERT_NE(view, nullptr);
    list = view->songListView.Get();
    ASSERT_NE(list, nullptr);
  }

  // Every active row shows the entry its place says, and together they cover the entries from
  // bottomIndex on without a gap.
  void ExpectRowsConsistent() {
    // A set drops repeats, so two rows on the same entry show up below as fewer indices than rows.
    std::set<int> shown;
    for (SongItem* item : list->ActiveItems()) {
      const int index = item->rowIndex();
      ASSERT_GE(index, 0);
      ASSERT_LT(index, static_cast<int>(list->songList.size()));
      EXPECT_EQ(item->curSong, list->songList[static_cast<size_t>(index)]) << "row of entry " << index;
      // The row must also stand where its entry belongs; the right song at a stale height would
      // still look wrong on screen.
      EXPECT_FLOAT_EQ(engine::RectTransform::Of(item->gameObject())->anchoredPosition().y, list->RowY(index));
      shown.insert(index);
    }
    const int rows = static_cast<int>(list->ActiveItems().size());
    EXPECT_EQ(static_cast<int>(shown.size()), rows) << "two rows show one entry";
    EXPECT_EQ(*shown.begin(), list->bottomIndex);
    // With as many distinct indices as rows, fixing the smallest and the largest rules out a gap.
    // For example, three rows from bottomIndex 4 can be nothing but 4, 5 and 6.
    EXPECT_EQ(*shown.rbegin(), list->bottomIndex + rows - 1);
    // The viewport's entries all have rows.
    engine::ScrollRect* scroll = list->scrollRect();
    const float viewHeight = engine::RectTransform::Of(list->scrollView.Get())->rect().height;
    // The cast cuts off the fraction: with rows 100 high, offset 250 gives entry 2, which is half
    // visible. A slightly negative offset such as -40 gives 0 and not -1.
    const int firstVisible = static_cast<int>(scroll->scrollOffset() / list->itemSizeDelta.y);
    // Held to the last entry, because at the end of the list the viewport's lower edge can point
    // past it.
    const int lastVisible = std::min(list->listCount - 1,
                                     static_cast<int>((scroll->scrollOffset() + viewHeight) / list->itemSizeDelta.y));
    EXPECT_LE(*shown.begin(), firstVisible);
    EXPECT_GE(*shown.rbegin(), lastVisible);
  }

  MainView* view = nullptr;
  SongListView* list = nullptr;
};

TEST_F(SongListViewTest, RowsAreReusedWhileScrollingDownAndUpOverFortySongs) {
  ASSERT_EQ(list->listCount, 40);
  // One row more than itemShowMaxNum is made. While scrolling, a row can be cut off at the top and
  // another at the bottom at the same time.
  const int rowsMade = list->itemShowMaxNum + 1;
  EXPECT_GT(list->itemShowMaxNum, 2);
  EXPECT_EQ(static_cast<int>(list->ListItmes.size()), rowsMade);
  ExpectRowsConsistent();
  engine::ScrollRect* scroll = list->scrollRect();
  ASSERT_NE(scroll, nullptr);

  // Down to the end in uneven steps, each smaller than a row, then back up.
  std::vector<int> topsSeen;
  // The bound lies 40 past the end and the step is 37, so the last offset tried is beyond the
  // maximum whatever the content height. That makes the check on the last entry below certain to
  // run at the end.
  for (float offset = 0.0f; offset <= scroll->maxScrollOffset() + 40.0f; offset += 37.0f) {
    scroll->SetScrollOffset(offset);
    ExpectRowsConsistent();
    topsSeen.push_back(list->bottomIndex);
  }
  // If itemShowMaxNum were 9, bottomIndex would have to be 30 here, with ten rows showing entries
  // 30 to 39.
  EXPECT_EQ(list->bottomIndex + list->itemShowMaxNum, 39) << "the last entry has its row at the end";
  // The loop stops at an offset below 13, less than one step from the top, so the first entry is
  // back in view when bottomIndex is checked.
  for (float offset = scroll->maxScrollOffset(); offset >= -40.0f; offset -= 53.0f) {
    scroll->SetScrollOffset(offset);
    ExpectRowsConsistent();
  }
  EXPECT_EQ(list->bottomIndex, 0);
  EXPECT_EQ(list->topIndex, 1);
  // No row was made after the first fill.
  EXPECT_EQ(static_cast<int>(list->ListItmes.size()), rowsMade);
}

TEST_F(SongListViewTest, JumpsOfSeveralRowsAndScriptedScrollsStillFillEveryRow) {
  engine::ScrollRect* scroll = list->scrollRect();
  // Passes many rows in a single call, so no row can be carried over one at a time. Stopping at
  // half a row leaves entry 17 cut by the top edge.
  scroll->SetScrollOffset(list->itemSizeDelta.y * 17.5f);
  ExpectRowsConsistent();
  // The order jumps down and up over long distances, including both ends, so a row's previous
  // entry is of no help in finding its next one.
  for (int index : {39, 0, 22, 5, 38}) {
    list->ScrollToRow(index);
    ExpectRowsConsistent();
    SongItem* item = list->ItemForRow(index);
    // The entry scrolled to must have a row afterwards; other tests call ScrollToRow and use the
    // row straight away.
    ASSERT_NE(item, nullptr) << index;
    EXPECT_EQ(item->curSong, list->songList[static_cast<size_t>(index)]);
  }
}

TEST_F(SongListViewTest, AResizedWindowGivesTheViewportTheRowsItNeedsAndKeepsTheScroll) {
  engine::ScrollRect* scroll = list->scrollRect();
  scroll->SetScrollOffset(list->itemSizeDelta.y * 10.25f);
  const int rowsBefore = list->itemShowMaxNum + 1;
  // A taller window, a shorter one and a landscape one: the number of rows needed has to go up and
  // then down again within the same list.
  for (glm::ivec2 size : {glm::ivec2(720, 1600), glm::ivec2(720, 1000), glm::ivec2(1280, 720)}) {
    engine::Screen::Get().SetSize(size.x, size.y);
    // The list learns of the new size while a frame runs, so its rows are not looked at before
    // that.
    runner.Step();
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    // Active rows must match the present viewport. After the change to a shorter window, rows left
    // over from the taller one may not stay active.
    EXPECT_EQ(static_cast<int>(list->ActiveItems().size()), list->itemShowMaxNum + 1);
    // The position is kept in scroll units. A resize that rebuilt the list from the top would lose
    // the player's place.
    EXPECT_NEAR(scroll->scrollOffset(), list->itemSizeDelta.y * 10.25f, 0.01f);
    ExpectRowsConsistent();
    for (float offset : {0.0f, 900.0f, 3000.0f, 450.0f, 2000.0f}) {
      scroll->SetScrollOffset(offset);
      ExpectRowsConsistent();
    }
    // Puts the offset back, so the next size starts from the same place and its check for a kept
    // scroll means something.
    scroll->SetScrollOffset(list->itemSizeDelta.y * 10.25f);
  }
  EXPECT_GT(static_cast<int>(list->ListItmes.size()), rowsBefore) << "the taller window needed more rows";
}

TEST_F(SongListViewTest, WheelAndDragOverTheListScrollIt) {
  engine::ScrollRect* scroll = list->scrollRect();
  engine::GameObject* viewport = list->scrollView.Get();
  const glm::vec2 centre = ScreenCentre(viewport);
  engine::EventSystem::Get().InjectScroll(centre, -3.0f);
  runner.Step();
  // Turning the wheel by -3 moves down the list: the offset grows by three times the sensitivity.
  EXPECT_FLOAT_EQ(scroll->scrollOffset(), 3.0f * scroll->scrollSensitivity);
  ExpectRowsConsistent();

  // A finger drag upwards by 400 pixels moves the content by as much (720-wide screen: 1 px per unit).
  scroll->SetScrollOffset(0.0f);
  engine::EventSystem::Get().PointerDown(centre);
  runner.Step();
  // Eight moves of 50 pixels, one per frame, make up the 400. Spreading them over frames gives the
  // scroll a speed to carry on with at release.
  for (int i = 1; i <= 8; ++i) {
    engine::EventSystem::Get().PointerMove(centre + glm::vec2(0.0f, 50.0f * i));
    runner.Step();
  }
  const float dragged = scroll->scrollOffset();
  EXPECT_NEAR(dragged, 400.0f, 1.0f);
  engine::EventSystem::Get().PointerUp(centre + glm::vec2(0.0f, 400.0f));
  // Released while moving: it glides on, and comes to rest within seconds.
  EXPECT_TRUE(runner.RunUntil([scroll] { return scroll->velocity() == 0.0f; }, 6 * 60));
  // The offset has to go clearly past where the finger left it. A list that stopped dead at
  // release would also have zero velocity and pass the line above.
  EXPECT_GT(scroll->scrollOffset(), dragged + 50.0f);
  ExpectRowsConsistent();
}

TEST_F(SongListViewTest, AScriptedScrollPutsRowsStillSlidingInInTheirPlace) {
  list->ReloadData(SongListView::kAll);  // the entry animation starts over
  list->ScrollToRow(3);
  SongItem* row = list->ItemForRow(3);
  ASSERT_NE(row, nullptr);
  // An x of 0 is the row's resting place. A row still sliding in would be off to one side, and the
  // press below could miss its button.
  EXPECT_FLOAT_EQ(row->transform()->localPosition().x, 0.0f);
  Press(Child(row->gameObject(), "BtnFavClick"));
  EXPECT_EQ(list->songList[3]->IsFavorite, 1);
}

TEST_F(SongListViewTest, APressThatTurnsIntoADragDoesNotPressTheRowsButton) {
  list->ScrollToRow(0);
  SongItem* first = list->ItemForRow(0);
  ASSERT_NE(first, nullptr);
  engine::GameObject* fav = Child(first->gameObject(), "BtnFavClick");
  // The plain tap comes first to show that the button answers at this spot. Without it, the
  // unchanged value after the drag could just mean that the pointer had missed.
  Press(fav);
  ASSERT_EQ(list->songList[0]->IsFavorite, 1) << "a tap presses it";
  const glm::vec2 at = ScreenCentre(fav);
  engine::EventSystem::Get().PointerDown(at);
  runner.Step();
  engine::EventSystem::Get().PointerMove(at + glm::vec2(0.0f, 60.0f));
  runner.Step();
  engine::EventSystem::Get().PointerUp(at + glm::vec2(0.0f, 60.0f));
  runner.Step();
  EXPECT_EQ(list->songList[0]->IsFavorite, 1) << "a drag does not";
  // Shows that the list took the gesture as a scroll, so the press was not simply lost.
  EXPECT_GT(list->scrollRect()->scrollOffset(), 40.0f);
}

TEST(SongListPromotions, EntriesStandAtTwoSixteenAndThirtyTwoAndNeverAtTheEnd) {
  struct Case {
    int songs;
    int apps;
    size_t length;
    std::vector<size_t> promotions;
  };
  // One app is enough for all three places, so the number of apps does not limit the promotions.
  // With 31 songs the entry at 32 is followed by the last song at 33. With 15 songs the first
  // promotion makes 16 entries, so place 16 would be the end and is left out. An empty list stays
  // empty.
  const Case cases[] = {
      {40, 1, 43, {2, 16, 32}},
      {40, 0, 40, {}},
      {31, 3, 34, {2, 16, 32}},
      {15, 1, 16, {2}},
      {0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<SongDataPtr> list;
    for (int i = 0; i < c.songs; ++i) {
      list.push_back(std::make_shared<SongData>());
      list.back()->SongID = i + 1;
    }
    SongListView::InsertPromotions(list, c.apps);
    ASSERT_EQ(list.size(), c.length) << c.songs << " songs";
    std::vector<size_t> at;
    // Counts the songs met so far. Their IDs were given as 1, 2, 3 and so on, so each song must
    // carry the next number whatever stands between them.
    int songOrder = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i]->isAd) {
        at.push_back(i);
        EXPECT_EQ(list[i]->Speed, 1.0f);
      } else {
        EXPECT_EQ(list[i]->SongID, ++songOrder) << "songs keep their order";
      }
    }
    EXPECT_EQ(at, c.promotions) << c.songs << " songs";
    if (!list.empty()) EXPECT_FALSE(list.back()->isAd);
  }
}

TEST_F(SongListViewTest, TheAllTabMixesPromotionsInOnlyWhenTheListHasApps) {
  EXPECT_EQ(list->songList.size(), 40u);
  for (const SongDataPtr& entry : list->songList) EXPECT_FALSE(entry->isAd);
  // The promotions go in while the list is being built, so the new count shows after a reload: 40
  // songs and three promotions give 43.
  list->promoAppCount = 2;
  list->ReloadData(SongListView::kAll);
  ASSERT_EQ(list->listCount, 43);
  EXPECT_TRUE(list->songList[2]->isAd && list->songList[16]->isAd && list->songList[32]->isAd);
  // A promotion row shows its own body instead of the song's.
  SongItem* promo = list->ItemForRow(2);
  // No scroll is needed, as entries 2 and 3 lie within the first rows.
  ASSERT_NE(promo, nullptr);
  EXPECT_TRUE(promo->adItemNode.Get()->activeSelf());
  EXPECT_FALSE(promo->songItemNode.Get()->activeSelf());
  SongItem* song = list->ItemForRow(3);
  EXPECT_TRUE(song->songItemNode.Get()->activeSelf());
  EXPECT_EQ(song->idx, 3);
  // Other tabs never carry promotions.
  list->ReloadData(SongListView::kHot);
  // promoAppCount is still 2 here, so it is the tab that keeps promotions out and not a lack of
  // apps.
  for (const SongDataPtr& entry : list->songList) EXPECT_FALSE(entry->isAd);
}

TEST_F(SongListViewTest, AThreeStarNormalLevelPlaysTheEndlessLevelWhenThereIsOne) {
  // Song 1 has an endless level; a second catalogue below has a song without one.
  DataManager* data = DataManager::Instance();
  SongItem* row = list->ItemForRow(0);
  ASSERT_NE(row, nullptr);
  const SongDataPtr normal = data->GetLevelDataByLevelID(1001);
  const SongDataPtr endless = data->GetLevelDataByLevelID(4001);
  struct Case {
    int stars;
    SongDataPtr expected;
    const char* button;
    const char* mode;
  };
  // Two stars still play the normal level and three switch to endless, so the change happens
  // exactly at three.
  const Case cases[] = {{0, normal, "btn_green", "pill_normal"},
                        {2, normal, "btn_green", "pill_normal"},
                        {3, endless, "btn_purple", "pill_endless"}};
  for (const Case& c : cases) {
    SongData::SetLevelStar(*normal, c.stars);
    // Endless gets a star count different from the three on Normal, so the icons show whose stars
    // were drawn.
    SongData::SetLevelStar(*endless, 1);
    // The stars were changed behind the row's back; this makes it choose its level and redraw from
    // the new values.
    row->PlayBtnRefresh();
    EXPECT_EQ(row->PlayLevel(), c.expected) << c.stars << " stars";
    EXPECT_EQ(row->btnPlay.Get()->gameObject()->GetComponent<engine::Image>()->sprite(), c.button);
    EXPECT_EQ(row->imMode.Get()->sprite(), c.mode);
    // Normal form: the row's own stars; endless form: the endless level's stars in the endless looks.
    const int shown = c.stars == 3 ? 1 : c.stars;
    for (int i = 0; i < 3; ++i) {
      const std::string& sprite = row->gradeObj[static_cast<size_t>(i)].Get()->sprite();
      const bool filled = sprite == "star_full" || sprite == "star_endless_full";
      // Stars fill from the left: with two stars, icons 0 and 1 are full and icon 2 is empty.
      EXPECT_EQ(filled, i < shown) << c.stars << " stars, icon " << i;
      EXPECT_EQ(sprite.find("endless") != std::string::npos, c.stars == 3);
    }
  }
}

// Separate from SongListViewTest, whose setup already shows a menu over the standard catalogue
// before the test body starts.
class SongWithoutEndlessTest : public MenuFixture {};

TEST_F(SongWithoutEndlessTest, AThreeStarNormalLevelWithoutEndlessPlaysTheNormalLevel) {
  std::vector<MenuSong> songs = Songs(3);
  // Takes the endless level away from song 1 before the catalogue is installed; the other two
  // songs stay as they were.
  songs[0].endless = false;
  SetUpMenu(songs);
  MainView* view = ShowMenu();
  SongItem* row = view->songListView.Get()->ItemForRow(0);
  ASSERT_NE(row, nullptr);
  const SongDataPtr normal = DataManager::Instance()->GetLevelDataByLevelID(1001);
  SongData::SetLevelStar(*normal, 3);
  row->PlayBtnRefresh();
  EXPECT_EQ(row->PlayLevel(), normal);
  // Endless look with the normal level's own stars when there is no endless level.
  EXPECT_EQ(row->gradeObj[2].Get()->sprite(), "star_endless_full");
}

class SongTabsTest : public MenuFixture {};

TEST_F(SongTabsTest, TheNewAndHotTabsListEachSongOnceAsItsNormalLevel) {
  // The marks sit on levels: a song may carry them on several, or on its hard level only.
  std::vector<MenuSong> songs = Songs(6);
  for (MenuSong& s : songs) {
    s.hard = true;
    // Clears the marks on all songs, so the tabs can contain nothing but what is marked below.
    s.hot = s.fresh = false;
  }
  songs[1].hot = songs[1].fresh = true;
  // Marked on three levels, this song would appear three times if the tab listed every marked
  // level.
  songs[1].markedLevels = {"normal", "hard", "endless"};
  songs[3].hot = true;
  // The mark is on the hard level alone, yet the tab must list the song by its normal level, 1004.
  songs[3].markedLevels = {"hard"};
  songs[4].fresh = true;
  songs[4].markedLevels = {"normal", "hard"};
  SetUpMenu(songs);
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  SongListView* list = view->songListView.Get();
  // Reads songList at the moment of the call, so the same helper serves after each change of tab.
  const auto idsShown = [list] {
    std::vector<int> ids;
    for (const SongDataPtr& entry : list->songList) ids.push_back(entry->LevelID);
    return ids;
  };
  view->HotSongBtnClick();
  EXPECT_EQ(idsShown(), (std::vector<int>{1002, 1004}));
  view->NewSongBtnClick();
  EXPECT_EQ(idsShown(), (std::vector<int>{1002, 1005}));
  // The rows show them once too, and play what a row of the All tab would.
  std::set<int> rowSongs;
  for (SongItem* row : list->ActiveItems()) {
    // insert reports false for a song already in the set, which is how a second row for the same
    // song is caught.
    EXPECT_TRUE(rowSongs.insert(row->curSong->SongID).second) << "song " << row->curSong->SongID << " twice";
    // No stars have been set in this test, so each song plays its normal level, whose ID is 1000
    // plus the song's ID.
    EXPECT_EQ(row->PlayLevel()->LevelID, 1000 + row->curSong->SongID);
  }
  // Counts the rows on screen and not just the data: rows used for the longer list before must
  // have been switched off.
  EXPECT_EQ(rowSongs.size(), 2u);
}

}  // namespace
