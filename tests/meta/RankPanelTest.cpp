/*
 * Checks the rank panel, the board behind it and the short ranking on the results panel, run
 * headless against a small catalogue written for the tests. The fixture writes songs, names and
 * level files first, then creates the game and UI managers and steps the runner once. A test opens
 * a panel for a level, which makes that level's board the current one in RankManager, and compares
 * the panel's texts, medals and arrows with RankDataList. Both managers are reached through shared
 * instances, so the loops hide a panel before the next case opens it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "content/DataManager.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/Run.h"
#include "meta/ChallengeManager.h"
#include "ui/GameOverPanel.h"
#include "ui/RankItem.h"
#include "ui/RankListView.h"
#include "meta/RankManager.h"
#include "ui/RankPanel.h"
#include "platform/LocalAds.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {

// An empty UIBase that lets the MainView prefab carry a panel component without bringing the real
// menu into these tests.
class MenuStandIn : public UIBase {};

// Builds one song record as a JSON array of strings, numbers included. The levels of one song
// share their name and differ in id and difficulty, and "Path1" matches the one row written to
// GameData/PathWeight. The values are inserted unescaped, so a name must not contain quotes or
// backslashes.
std::string Record(int levelId, const std::string& name, const std::string& difficulty) {
  return "[\"" + std::to_string(levelId) + "\",\"" + name + "\",\"Artist " + name + "\",\"" + difficulty +
         "\",\"star\",\"\",\"http://127.0.0.1:1/m.mp3\",\"3\",\"\",\"Path1\",\"120\",\"0\",\"2000\",\"\",\"\",\"\",\"\"]";
}

// A level of `plain` plain notes and, when hits > 0, one multi-hit note of that many hits.
std::string LevelFile(int plain, int hits) {
  // The entries are joined by hand into a JSON array. The multi-hit entry brings its own leading
  // comma, so plain must be at least 1 when hits is above 0.
  std::string entries;
  // Plain notes stand 100 apart from 1000 on: LevelFile(100, 10) puts them at 1000 to 10900 and
  // the multi-hit note at 11000, after the last of them.
  for (int i = 0; i < plain; ++i) entries += (i ? "," : "") + std::string("[") + std::to_string(1000 + 100 * i) + ",\"1\",1]";
  if (hits > 0) entries += ",[" + std::to_string(1000 + 100 * plain) + ",\"2\",4," + std::to_string(hits) + ",\"\",100]";
  return "[" + entries + "]";
}

// Holds the shared catalogue and the helpers for opening a panel and reading what it shows. Delta
// has level files and Echo has none, so both ways of choosing a board's score range are covered.
class RankPanelTest : public ContentFixture {
 protected:
  // The resources are written before the first call to the game and UI managers here, so that
  // whatever they load on creation is already the test content.
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    WriteResource("GameData/PathWeight", R"([["Path1",1,0,0,0,"0"]])");
    // Delta has four levels in catalogue order, Echo two.
    WriteResource("GameData/SongList_v2",
                  Encrypt("[" + Record(1001, "Delta", "normal") + "," + Record(2001, "Delta", "hard") + "," +
                          Record(3001, "Delta", "endless") + "," + Record(4001, "Delta", "online") + "," +
                          Record(1002, "Echo", "normal") + "," + Record(3002, "Echo", "endless") + "]"));
    // Six names serve a board of a hundred entries, so names repeat and a name alone does not
    // identify an entry.
    WriteResource(RankManager::kNamesResource, "Aurelia\nCassius\nEvander\nFaye\nGideon\nHalcyon\n");
    // Delta's level files: normal 100 plain notes and a 10-hit multi-hit note (15,000 + 500);
    // hard (also endless and online) 200 plain notes (30,000). Echo has none.
    WriteResource("Level/Delta-normal", Encrypt(LevelFile(100, 10)));
    WriteResource("Level/Delta-hard", Encrypt(LevelFile(200, 0)));
    // A daily song, 50, with normal and endless levels (ids the catalogue does not hold).
    WriteResource("GameData/DailySongList",
                  Encrypt("[" + Record(1050, "Delta", "normal") + "," + Record(3050, "Delta", "endless") + "]"));
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
    game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
    ui = UIManager::Instance();
    // A MainView prefab that is already registered is left alone; otherwise this bare one is
    // added. Its root starts inactive.
    if (!engine::Resources::HasPrefab(UIManager::uiPath + "MainView")) {
      engine::Resources::RegisterPrefab(UIManager::uiPath + "MainView", [](engine::Transform* parent) {
        UiFactory::PanelParts parts = UiFactory::PanelRoot("MainView", parent, {400.0f, 300.0f});
        parts.root->AddComponent<MenuStandIn>();
        parts.root->SetActive(false);
        return parts.root;
      });
    }
    runner.Step();
  }

  // Looks in the catalogue only. The daily ids 1050 and 3050 are not found here and have to be
  // asked of ChallengeManager.
  SongDataPtr Level(int id) { return DataManager::Instance()->GetLevelDataByLevelID(id); }
  // Shows the panel without animation arguments of its own, hands it the level and steps one frame
  // so that the layout and list can follow. InitData comes second because it is called on the
  // object ShowPanel returns. The result is null when that object is not a RankPanel.
  RankPanel* Open(int levelId) {
    auto* panel = dynamic_cast<RankPanel*>(ui->ShowPanel(UIType::RANK, false));
    if (panel) panel->InitData(Level(levelId));
    runner.Step();
    return panel;
  }
  // Signs a player in by writing the keys FBManager keeps in the store, with no login dialogue. It
  // is called before the panel is opened, so the panel finds the player on its first look. The
  // avatar path points into the test's data directory, but no picture is written there.
  void SignIn(const std::string& name) {
    auto& store = engine::KeyValueStore::Get();
    store.SetString(VorniskTools::FBManager::kLoggedInKey, "true");
    store.SetString(VorniskTools::FBManager::kIdKey, "77");
    store.SetString(VorniskTools::FBManager::kNameKey, name);
    store.SetString(VorniskTools::FBManager::kAvatarUrlKey, "http://127.0.0.1:1/a.png");
    store.SetString(VorniskTools::FBManager::kAvatarPathKey, (dataDir() / "avatar" / "77.bytes").string());
  }
  // Reads the object's own active flag and not that of its parents. An empty reference counts as
  // not shown, so EXPECT_FALSE(Shown(x)) also passes when x was never set.
  static bool Shown(const engine::Ref<engine::GameObject>& o) { return o.Get() && o.Get()->activeSelf(); }
  // The same question for a component, answered by the object it sits on. A reference to a
  // GameObject matches the plain overload above, which the language prefers to a template.
  template <class C>
  static bool Shown(const engine::Ref<C>& c) { return c.Get() && c.Get()->gameObject()->activeSelf(); }

  // Built together with the fixture, so it exists before SetUp makes its first step.
  engine::HeadlessRunner runner{engine(), 60};
  GameManager* game = nullptr;
  UIManager* ui = nullptr;
};

// Delta's catalogue order is 1001, 2001, 3001, 4001, so position 2 shows index 3 and position 3
// shows index 2. With Echo's two levels the same swap puts the second level first, which is why
// 1002 opens at the right end.
TEST_F(RankPanelTest, ArrowsStepThroughTheLevelsWithTheLastTwoSwapped) {
  // Switcher positions of Delta show 1001, 2001, 4001, 3001; of Echo 3002, 1002. The panel starts
  // at the passed level's position; each level shows its own board.
  const struct {
    int opened;
    std::pair<bool, bool> first;  // left, right usable when opened
    std::vector<int> presses;     // 1 right, 0 left
    std::vector<int> shown;
    // A press at either end keeps the level: the fourth right press from 1001 stays on 3001 with
    // the right arrow unusable, and the last left press stays on 1001.
    std::vector<std::pair<bool, bool>> arrows;  // left, right usable after each press
  } cases[] = {
      {1001, {false, true}, {1, 1, 1, 1, 0, 0, 0, 0},
       {2001, 4001, 3001, 3001, 4001, 2001, 1001, 1001},
       {{true, true}, {true, true}, {true, false}, {true, false}, {true, true}, {true, true}, {false, true}, {false, true}}},
      {4001, {true, true}, {1, 0, 0}, {3001, 4001, 2001}, {{true, false}, {true, true}, {true, true}}},
      {1002, {true, false}, {0, 1}, {3002, 1002}, {{false, true}, {true, false}}},
  };
  // The arrows are checked once before any press, as the opening position alone decides them: 1001
  // has nothing to its left, 4001 has neighbours on both sides.
  for (const auto& c : cases) {
    RankPanel* panel = Open(c.opened);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->leftBtn.Get()->interactable(), c.first.first) << c.opened;
    EXPECT_EQ(panel->rightBtn.Get()->interactable(), c.first.second) << c.opened;
    EXPECT_EQ(RankManager::Instance()->curSongID, c.opened);
    // The panel's level and the manager's curSongID are compared after each press, so an arrow
    // that changed the title but kept the old board would fail.
    for (size_t i = 0; i < c.presses.size(); ++i) {
      panel->NextRankClick(c.presses[i]);
      EXPECT_EQ(panel->curSong->LevelID, c.shown[i]) << c.opened << " press " << i;
      EXPECT_EQ(RankManager::Instance()->curSongID, c.shown[i]) << "the level's own board";
      EXPECT_EQ(panel->leftBtn.Get()->interactable(), c.arrows[i].first) << c.opened << " press " << i;
      EXPECT_EQ(panel->rightBtn.Get()->interactable(), c.arrows[i].second) << c.opened << " press " << i;
    }
    // Hidden again so that the next case goes through a full opening.
    ui->HidePanel(UIType::RANK, false);
  }
  // A single level has nothing to swap with and stays at position 0.
  EXPECT_EQ(RankPanel::LevelIndexAt(0, 1), 0);
  // PositionOf and LevelIndexAt must undo each other for one to five levels. With four levels,
  // index 3 (4001) goes to position 2, and position 2 gives index 3 back.
  for (int n = 1; n <= 5; ++n) {
    for (int i = 0; i < n; ++i) EXPECT_EQ(RankPanel::LevelIndexAt(RankPanel::PositionOf(i, n), n), i) << n << " " << i;
  }
}

// The daily records carry the name Delta as well, which has four levels in the catalogue. Reaching
// 3050 and returning to 1050 shows that the arrows stay within the daily list's two levels.
TEST_F(RankPanelTest, TheArrowsOfADailySongsBoardReachItsOtherLevel) {
  const SongDataPtr daily = ChallengeManager::Instance()->GetLevelDataByLevelID(1050);
  ASSERT_NE(daily, nullptr);
  auto* panel = dynamic_cast<RankPanel*>(ui->ShowPanel(UIType::RANK, false));
  ASSERT_NE(panel, nullptr);
  // The panel is filled by hand here, since Open looks its level up in the catalogue.
  panel->InitData(daily);
  runner.Step();
  ASSERT_TRUE(panel->leftBtn.Get()->interactable());
  // Two levels: position 0 shows the second (3050), the passed 1050 stands at position 1.
  panel->NextRankClick(0);
  EXPECT_EQ(panel->curSong->LevelID, 3050);
  // The daily mark has to survive the step; it is what tells 3050 apart from a catalogue level of
  // the same song.
  EXPECT_TRUE(panel->curSong->isDailySong);
  EXPECT_EQ(RankManager::Instance()->curSongID, 3050);
  panel->NextRankClick(1);
  EXPECT_EQ(panel->curSong->LevelID, 1050);
}

// A board runs from half the perfect score up to just below it. Delta normal totals 15,500, giving
// 7,750 to 15,490; endless counts the hard file's 30,000 three times, giving 45,000 to 89,990.
TEST_F(RankPanelTest, EachLevelsBoardIsScaledToWhatAPerfectRunOfItScores) {
  // Delta normal: 15,500 with the multi-hit's ten hits; endless: three passes of the hard file.
  // Echo has no level file and keeps the fixed range of its difficulty.
  const struct {
    int level;
    int low;
    int high;
  } cases[] = {{1001, 7750, 15490}, {3001, 45000, 89990}, {2001, 15000, 29990}, {1002, 15000, 29990}};
  // 100 plain notes at 150 make 15,000 and the ten hits at 50 add 500.
  EXPECT_EQ(RankManager::LevelTotalScore(*Level(1001)), 15500);
  // Without a level file the total is 0, which selects the fixed range instead of an empty one.
  EXPECT_EQ(RankManager::LevelTotalScore(*Level(1002)), 0);
  for (const auto& c : cases) {
    RankPanel* panel = Open(c.level);
    const auto& board = RankManager::Instance()->RankDataList;
    // A hundred entries is the board without the player, who has not signed in here.
    ASSERT_EQ(board.size(), 100u) << c.level;
    EXPECT_EQ(RankManager::Instance()->curSongID, c.level);
    // Scores are multiples of ten, so the highest allowed value is ten below the total, and a
    // perfect run beats every generated entry.
    for (const RankDataPtr& e : board) {
      EXPECT_GE(e->score, c.low) << c.level;
      EXPECT_LE(e->score, c.high) << c.level;
      EXPECT_EQ(e->score % 10, 0) << c.level;
    }
    // Spread over the range, not bunched at one end.
    EXPECT_LT(board.back()->score, c.low + (c.high - c.low) / 4) << c.level;
    // The top must lie in the upper quarter and the bottom in the lower. For 1001 a quarter is
    // 1,935, so the first entry must exceed 13,555 and the last must be under 9,685.
    EXPECT_GT(board.front()->score, c.high - (c.high - c.low) / 4) << c.level;
    EXPECT_EQ(panel->listView.Get()->listCount, 100);
    ui->HidePanel(UIType::RANK, false);
  }
}

// Compares the visible rows with the board entry each one names through its index, so the check
// does not depend on the order in which the view keeps its row objects.
TEST_F(RankPanelTest, TheRowsShowTheBoard) {
  RankPanel* panel = Open(1001);
  const auto& board = RankManager::Instance()->RankDataList;
  ASSERT_EQ(board.size(), 100u);
  EXPECT_EQ(panel->listView.Get()->listCount, 100);
  EXPECT_FALSE(Shown(panel->myRankArea)) << "not signed in";
  EXPECT_TRUE(Shown(panel->loginOffer));

  std::vector<RankItem*> rows;
  // Row objects that are empty or inactive are skipped, as they show no entry.
  for (const auto& ref : panel->listView.Get()->ListItmes) {
    if (ref.Get() && ref.Get()->activeSelf()) rows.push_back(ref.Get()->GetComponent<RankItem>());
  }
  // At most three places have medals, so five distinct rows are sure to include some with a
  // written place.
  ASSERT_GE(rows.size(), 5u);
  for (RankItem* row : rows) {
    const RankDataPtr& e = board[static_cast<size_t>(row->index)];
    EXPECT_EQ(row->nameText.Get()->text(), e->Name());
    EXPECT_EQ(row->scoreText.Get()->text(), engine::Text::FormatN0(e->score) + " pts");
    // The index counts from 0: rows 0 to 2 show a medal, and row 3 shows the text "4".
    const bool medal = row->index < 3;
    EXPECT_EQ(Shown(row->medal), medal) << row->index;
    EXPECT_EQ(Shown(row->placeText), !medal) << row->index;
    if (!medal) EXPECT_EQ(row->placeText.Get()->text(), std::to_string(row->index + 1));
  }
}

// The player's stored best decides whether an entry joins the board. Echo has no level file, so
// 1002 uses the range 15,000 to 29,990: a best of 100 falls below it and 99,999 lies above it.
TEST_F(RankPanelTest, ASignedInPlayerBelowTheLowestHasNoPlaceAndAboveItJoinsOnce) {
  SignIn("Ann");
  LocalAds ads;
  SongData::SetLevelScore(*Level(1002), 100);
  RankPanel* panel = Open(1002);
  EXPECT_TRUE(Shown(panel->myRankArea));
  EXPECT_FALSE(Shown(panel->loginOffer));
  EXPECT_EQ(panel->myNameText.Get()->text(), "Ann");
  EXPECT_EQ(panel->myPlaceText.Get()->text(), "99+");
  EXPECT_EQ(panel->myScoreText.Get()->text(), "100 pts");
  // The panel still has data for the player to fill its own row, but the board does not hold that
  // entry.
  EXPECT_FALSE(RankManager::Instance()->Holds(panel->myData));

  // The best is changed before the panel is opened again, so the new score is in place when the
  // board is matched with the player.
  SongData::SetLevelScore(*Level(1002), 99999);
  ui->HidePanel(UIType::RANK, false);
  panel = Open(1002);
  ASSERT_TRUE(RankManager::Instance()->Holds(panel->myData));
  // 100 generated entries and the player once; a second entry from the reopening would make 102.
  EXPECT_EQ(RankManager::Instance()->RankDataList.size(), 101u);
  EXPECT_TRUE(Shown(panel->myMedal)) << "first place shows the medal";
  EXPECT_FALSE(Shown(panel->myPlaceText));
  EXPECT_EQ(panel->myScoreText.Get()->text(), "99,999 pts");
  EXPECT_EQ(panel->listView.Get()->listCount, 101);

  // The other level has its own board, where its low best finds no place.
  SongData::SetLevelScore(*Level(3002), 10);
  panel->NextRankClick(0);  // 1002 stands at position 1; position 0 shows 3002
  ASSERT_EQ(panel->curSong->LevelID, 3002);
  // After the arrow, myData belongs to 3002. The entry that leads the board of 1002 must not be
  // carried over.
  EXPECT_FALSE(RankManager::Instance()->Holds(panel->myData));
  EXPECT_EQ(RankManager::Instance()->RankDataList.size(), 100u);
  EXPECT_EQ(panel->myPlaceText.Get()->text(), "99+");
  EXPECT_EQ(panel->myScoreText.Get()->text(), "10 pts");
  panel->NextRankClick(1);
  ASSERT_EQ(panel->curSong->LevelID, 1002);
  // Compares the pointers: the leader is the same object as the panel's own data, not another
  // entry with an equal score.
  EXPECT_EQ(RankManager::Instance()->RankDataList.front(), panel->myData);
  EXPECT_EQ(panel->myScoreText.Get()->text(), "99,999 pts");
}

// Puts a finished run into the game by hand and opens the results panel on it. A score of 500 on
// 1001 is below that board's 7,750 and shows "99+"; 99,999 on 1002 takes first place.
TEST_F(RankPanelTest, TheResultsPanelShowsTheTopFourAndThePlayersPlaceAndOpensTheBoard) {
  const struct {
    int score;
    std::string place;
    bool medal;
  } cases[] = {{500, "99+", false}, {99999, "1", true}};
  int levelId = 1001;
  for (const auto& c : cases) {
    // The level, stars and score must be set before ShowPanel, because the panel ranks the run
    // while it is being shown.
    game->playingSong = Level(levelId);
    game->run().Star = 1;
    game->run().Score = c.score;
    auto* results = dynamic_cast<GameOverPanel*>(ui->ShowPanel(UIType::GAMEOVER, false));
    ASSERT_NE(results, nullptr);
    const auto& board = RankManager::Instance()->RankDataList;
    EXPECT_EQ(RankManager::Instance()->curSongID, levelId) << "the level's own board";
    int low = 0;
    int high = 0;
    // Asks for the range the way the board is scaled: 1001 passes its total of 15,500, while 1002
    // passes 0 and gets the fixed range. The upper bound is exclusive.
    RankManager::LevelScoreRange(*Level(levelId), RankManager::LevelTotalScore(*Level(levelId)), low, high);
    for (const RankDataPtr& e : board) {
      // The player's own entry is left out of the range check, since 99,999 lies far above it.
      if (e != results->myData) EXPECT_GE(e->score, low);
      if (e != results->myData) EXPECT_LT(e->score, high);
    }
    // Row 0 is the player's and rows 1 to 4 are the first four of the board. When the player
    // leads, the same entry therefore appears in rows 0 and 1.
    const GameOverPanel::RankRow& mine = results->rankRows[0];
    EXPECT_EQ(Shown(mine.medal), c.medal) << c.score;
    if (!c.medal) EXPECT_EQ(mine.place.Get()->text(), c.place) << c.score;
    EXPECT_EQ(mine.score.Get()->text(), engine::Text::FormatN0(c.score) + " pts");
    for (size_t i = 1; i < 5; ++i) {
      const GameOverPanel::RankRow& row = results->rankRows[i];
      ASSERT_TRUE(Shown(row.root));
      EXPECT_EQ(row.name.Get()->text(), board[i - 1]->Name()) << i;
      EXPECT_EQ(row.score.Get()->text(), engine::Text::FormatN0(board[i - 1]->score) + " pts") << i;
      // Rows 1 to 3 show medals for the first three places, and row 4 writes its place as text.
      EXPECT_EQ(Shown(row.medal), i < 4) << i;
      if (i == 4) EXPECT_EQ(row.place.Get()->text(), "4");
    }
    // The button has to pass the played level on, so the rank panel opens on the board just shown
    // in short.
    results->BtnRankClick();
    auto* rank = ui->GetPanel<RankPanel>(UIType::RANK);
    ASSERT_NE(rank, nullptr);
    EXPECT_TRUE(ui->IsActive(UIType::RANK));
    EXPECT_EQ(rank->curSong->LevelID, levelId);
    ui->HidePanel(UIType::RANK, false);
    ui->HidePanel(UIType::GAMEOVER, false);
    runner.Step();
    // The second case uses another level, so its board cannot be left over from the first.
    levelId = 1002;
  }
}

// 14,260 is 92 % of 15,500 and must land between places 20 and 70, a window and not an exact place
// because the board is generated. 15,500 beats the highest generated score of 15,490 and must be
// first.
TEST_F(RankPanelTest, TheResultsPlaceFollowsTheRunAgainstWhatAPerfectRunScores) {
  // Delta normal: a perfect run scores 15,500. A sloppy 92 % places far down the board (about
  // 40th); a later perfect run moves the player's entry up the same board to first place.
  const struct {
    int score;
    int bestPlace;
    int worstPlace;
  } runs[] = {{14260, 20, 70}, {15500, 1, 1}};
  // Set once for both runs, as the second has to meet the board of the first.
  game->playingSong = Level(1001);
  // Remembers a generated entry from the first run; finding the same object after the second
  // proves that the board was kept and not generated anew.
  RankDataPtr firstGenerated;
  for (const auto& r : runs) {
    game->run().Star = 1;
    game->run().Score = r.score;
    auto* results = dynamic_cast<GameOverPanel*>(ui->ShowPanel(UIType::GAMEOVER, false));
    ASSERT_NE(results, nullptr);
    const auto& board = RankManager::Instance()->RankDataList;
    ASSERT_TRUE(RankManager::Instance()->Holds(results->myData)) << r.score;
    EXPECT_GE(results->shownPlace, r.bestPlace) << r.score;
    EXPECT_LE(results->shownPlace, r.worstPlace) << r.score;
    // Places count from 1 and the board from 0, hence the subtraction.
    EXPECT_EQ(board[static_cast<size_t>(results->shownPlace - 1)], results->myData) << r.score;
    for (size_t i = 1; i < board.size(); ++i) EXPECT_GE(board[i - 1]->score, board[i]->score) << "sorted at " << i;
    // Skips the player when they lead, so that the remembered entry is a generated one.
    RankDataPtr top = board.front() == results->myData ? board[1] : board.front();
    if (!firstGenerated) firstGenerated = top;
    EXPECT_TRUE(RankManager::Instance()->Holds(firstGenerated)) << "the same board both times";
    ui->HidePanel(UIType::GAMEOVER, false);
    runner.Step();
  }
}

}  // namespace
