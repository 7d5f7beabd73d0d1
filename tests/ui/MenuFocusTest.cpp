/*
 * Drives the menu by key taps and follows the focus through a song list that has fewer row objects
 * than songs. Each test sets the songs before it shows the menu, taps Down until the focus enters
 * the list, then checks where further taps take it. FocusedRow turns the focused button into a row
 * number, and InView checks that scrolling has kept that button in the viewport.
 */
#include <gtest/gtest.h>

#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/FocusNavigator.h"
#include "ui/MenuFixture.h"
#include "ui/TapKey.h"
#include "ui/SongItem.h"

namespace {

class MenuFocusTest : public MenuFixture {
 protected:
  // Time for the list to scroll its next row in.
  void Key(engine::KeyCode key) { TapKey(runner, key, 11); }
  // The button lies wholly inside the list's viewport.
  static bool InView(SongListView& list, engine::GameObject* button) {
    glm::vec2 v[4], b[4];
    list.scrollRect()->viewport.Get()->GetCanvasCorners(v);
    engine::RectTransform::Of(button)->GetCanvasCorners(b);
    // Corner 0 serves as the lower edge and corner 1 as the upper one, so the check is vertical.
    // The 0.01 allows for float rounding when a row stops exactly at the edge.
    return b[0].y >= v[0].y - 0.01f && b[1].y <= v[1].y + 0.01f;
  }
  // The song-list row the focused button belongs to, or -1.
  int FocusedRow() const {
    FocusNavigator* focus = UIManager::Instance()->Focus();
    // The focus is on a button inside a row, so the walk climbs through its parents to the nearest
    // SongItem. With no focus the loop never runs and the result is -1.
    for (engine::Transform* t = focus->focused() ? &focus->focused()->transform() : nullptr; t; t = t->parent()) {
      if (auto* item = t->gameObject()->GetComponent<SongItem>()) return item->rowIndex();
    }
    return -1;
  }
};

TEST_F(MenuFocusTest, DownWalksEveryRowOfARecycledSongListInOrderAndLeavesItAtTheEnd) {
  SetUpMenu(Songs(12));
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  SongListView* list = view->songListView.Get();
  ASSERT_LT(list->itemShowMaxNum + 1, 12) << "more songs than row objects: rows are reused";
  FocusNavigator* focus = UIManager::Instance()->Focus();
  int row = -1;
  // Other buttons may come before the list, so up to five taps are allowed; the loop stops at the
  // first tap that lands in a row.
  for (int press = 0; press < 5 && row < 0; ++press) {
    Key(engine::KeyCode::Down);
    row = FocusedRow();
  }
  ASSERT_EQ(row, 0) << "down from the top of the menu enters the list at its first row";
  // The button is remembered by name, since its counterpart in another row is a different object.
  const std::string column = focus->focused()->name();
  for (int expected = 1; expected < 12; ++expected) {
    Key(engine::KeyCode::Down);
    ASSERT_EQ(FocusedRow(), expected);
    EXPECT_EQ(focus->focused()->name(), column) << "the same button of the next row";
    EXPECT_TRUE(InView(*list, focus->focused())) << expected;
  }
  Key(engine::KeyCode::Down);
  EXPECT_EQ(FocusedRow(), -1) << "past the last row the focus leaves the list";
  ASSERT_TRUE(focus->ringShown());
  Key(engine::KeyCode::Up);
  EXPECT_EQ(FocusedRow(), 11);
  for (int expected = 10; expected >= 0; --expected) {
    Key(engine::KeyCode::Up);
    ASSERT_EQ(FocusedRow(), expected);
    EXPECT_TRUE(InView(*list, focus->focused())) << expected;
  }
}

TEST_F(MenuFocusTest, TheDifficultySwitchIsLevelWithTheRowSoDownWalksItsColumn) {
  std::vector<MenuSong> songs = Songs(12);
  for (MenuSong& s : songs) s.hard = true;
  SetUpMenu(songs);
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  FocusNavigator* focus = UIManager::Instance()->Focus();
  for (int press = 0; press < 5 && FocusedRow() < 0; ++press) Key(engine::KeyCode::Down);
  ASSERT_EQ(FocusedRow(), 0);
  // Left along the first row onto its switch.
  for (int press = 0; press < 6 && focus->focused()->name() != "SelectDifficultyHard"; ++press) {
    Key(engine::KeyCode::Left);
    ASSERT_EQ(FocusedRow(), 0) << "left stays in the row";
  }
  ASSERT_EQ(focus->focused()->name(), "SelectDifficultyHard");
  // Seven taps, to rows 1 to 7, are enough to show that the focus keeps to the switch's column.
  for (int expected = 1; expected < 8; ++expected) {
    Key(engine::KeyCode::Down);
    ASSERT_EQ(FocusedRow(), expected);
    EXPECT_EQ(focus->focused()->name(), "SelectDifficultyHard");
  }
}

}  // namespace
