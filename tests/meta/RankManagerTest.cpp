/*
 * Exercises the leaderboard logic: parsing the names file, making a board of a hundred random rows
 * for a song, placing the player's entry on it and mixing in rows from the server. Nearly every
 * test fills RankDataList through RandomListData or LevelBoard and then reads it back, best score
 * first. The list holds shared pointers, so comparing two lists asks whether they hold the same
 * row objects, while comparing Board() snapshots asks whether names and scores agree. The board is
 * remembered per song or level, so a test that wants fresh rows has to ask with another id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "engine/io/KeyValueStore.h"
#include "engine/random/Random.h"
#include "meta/RankManager.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"
#include "ui/SDKManager.h"

namespace {

// Writes the names resource before a test first calls Instance(), because NameList is already
// filled when Instance() returns.
class RankManagerTest : public ContentFixture {
 protected:
  void SetUp() override { WriteResource(RankManager::kNamesResource, "Aurelia\nBo\n\nCassius\nDee\nEvander\r\nFaye\n"); }

  // A copy of what a row shows. It keeps the old name and score even if the shared row is changed
  // later, which a saved RankDataPtr would not.
  struct Entry {
    std::string name;
    int score;
    bool operator==(const Entry&) const = default;
  };
  static std::vector<Entry> Board(const RankManager& ranks) {
    std::vector<Entry> out;
    for (const RankDataPtr& e : ranks.RankDataList) out.push_back({e->Name(), e->score});
    return out;
  }
  // An entry for the player. The fixed id is what the server-board test later counts to prove that
  // the player has a single row.
  static RankDataPtr Player(int score) {
    auto me = std::make_shared<RankData>();
    me->Person.userId = "8888";
    me->score = score;
    return me;
  }
};

// The length test counts a trailing carriage return: "Dee" has three characters and is dropped,
// while "Evander\r" stays with its "\r" as part of the name.
TEST_F(RankManagerTest, NamesOfFourOrMoreCharactersAreKeptInFileOrderCarriageReturnsIncluded) {
  const struct {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"Aurelia\nBo\n\nCassius\nDee\nEvander\r\nFaye\n", {"Aurelia", "Cassius", "Evander\r", "Faye"}},
      {"Abc\nAbcd", {"Abcd"}},
      {"\n\n\n", {}},
      {"", {}},
      {"Ab\r\n", {}},  // "Ab\r" is three characters
  };
  for (const auto& c : cases) EXPECT_EQ(RankManager::ParseNames(c.text), c.names) << c.text;
  EXPECT_EQ(RankManager::Instance()->NameList, (std::vector<std::string>{"Aurelia", "Cassius", "Evander\r", "Faye"}));
}

TEST_F(RankManagerTest, ASongsBoardIsKeptUntilAnotherSongAsksAndComesBackNew) {
  RankManager* ranks = RankManager::Instance();
  ranks->RandomListData(35000, 65000, 7);
  ASSERT_EQ(ranks->RankDataList.size(), 100u);
  const std::vector<RankDataPtr> first = ranks->RankDataList;
  const std::vector<Entry> shown = Board(*ranks);
  // Asked again, even with another range: the same hundred entries.
  ranks->RandomListData(15000, 30000, 7);
  // The pointers show that no row was made anew, and the snapshot below shows that no row was
  // changed in place.
  EXPECT_EQ(ranks->RankDataList, first);
  EXPECT_EQ(Board(*ranks), shown);

  ranks->RandomListData(35000, 65000, 8);
  EXPECT_EQ(ranks->curSongID, 8);
  ranks->RandomListData(35000, 65000, 7);
  // Only the latest song's board is remembered, so asking for song 8 dropped the one of song 7.
  EXPECT_NE(Board(*ranks), shown) << "coming back makes a new board";
}

// The upper end is exclusive and scores are whole tens: 35000 to 65000 gives at most 64990, and
// 35000 to 35010 leaves only 35000. A minimum that is no multiple of ten may be rounded down, so
// 35001 allows 35000.
TEST_F(RankManagerTest, ScoresAreTensWithinTheRangeBestFirstAndNamesFromTheFile) {
  RankManager* ranks = RankManager::Instance();
  const struct {
    int min, max, lowest, highest;
  } ranges[] = {{35000, 65000, 35000, 64990}, {15000, 30000, 15000, 29990}, {64990, 65000, 64990, 64990},
                {35000, 35010, 35000, 35000}, {35001, 35019, 35000, 35010}};
  int song = 100;
  for (const auto& r : ranges) {
    // Each range needs a new song id, or the board of the previous range would come back
    // unchanged.
    ranks->RandomListData(r.min, r.max, ++song);
    ASSERT_EQ(ranks->RankDataList.size(), 100u);
    // Starting from the highest allowed score lets the one comparison in the loop check both the
    // upper limit of the first row and the falling order of the rest.
    int previous = r.highest;
    for (const RankDataPtr& e : ranks->RankDataList) {
      EXPECT_EQ(e->score % 10, 0) << e->score;
      EXPECT_GE(e->score, r.lowest);
      EXPECT_LE(e->score, previous) << "best first";
      previous = e->score;
      EXPECT_EQ(e->Person.avatar, "1");
      EXPECT_EQ(e->UserId(), "");
      EXPECT_NE(std::find(ranks->NameList.begin(), ranks->NameList.end(), e->Name()), ranks->NameList.end());
    }
  }
  // Over the full range the highest possible score does come up, and never anything above.
  int best = 0;
  // Forty boards of a hundred rows are 4000 draws over the 100 possible scores from 64000 to
  // 64990, so with even draws missing the top one is practically impossible. The front row is
  // enough to look at, as it is each board's best.
  for (int i = 0; i < 40; ++i) {
    ranks->RandomListData(64000, 65000, 500 + i);
    best = std::max(best, ranks->RankDataList.front()->score);
  }
  EXPECT_EQ(best, 64990);
}

TEST_F(RankManagerTest, TheSameSeedMakesTheSameBoard) {
  RankManager* ranks = RankManager::Instance();
  engine::Random::Get().InitState(42);
  ranks->RandomListData(35000, 65000, 1);
  const std::vector<Entry> board = Board(*ranks);
  engine::Random::Get().InitState(42);
  // The song id differs from the first call on purpose: with the same id the remembered board
  // would be returned and the seed would not be tested.
  ranks->RandomListData(35000, 65000, 2);
  EXPECT_EQ(Board(*ranks), board);
}

TEST_F(RankManagerTest, APlayerJoinsOnlyByBeatingTheLowestEntry) {
  RankManager* ranks = RankManager::Instance();
  ranks->RandomListData(35000, 65000, 3);
  const int lowest = ranks->RankDataList.back()->score;

  // Equal to the lowest score is not enough: the entry stays off, the list keeps its hundred rows
  // and the place is 0. Places on the board count from 1.
  RankDataPtr tied = Player(lowest);
  ranks->AddMyRank(tied);
  EXPECT_FALSE(ranks->Holds(tied));
  EXPECT_EQ(ranks->MyPlace(), 0) << "no place: the row shows 99+";
  EXPECT_EQ(ranks->RankDataList.size(), 100u);

  RankDataPtr top = Player(99999);
  ranks->AddMyRank(top);
  ASSERT_TRUE(ranks->Holds(top));
  EXPECT_EQ(ranks->RankDataList.front(), top);
  EXPECT_EQ(ranks->MyPlace(), 1);
  EXPECT_EQ(ranks->RankDataList.size(), 101u);

  // Generated scores are multiples of ten, so adding 5 beats the chosen row without tying with any
  // other generated one.
  RankDataPtr middle = Player(ranks->RankDataList[50]->score + 5);
  ranks->AddMyRank(middle);
  ASSERT_TRUE(ranks->Holds(middle));
  EXPECT_EQ(ranks->RankDataList[50], middle);
}

TEST_F(RankManagerTest, WithoutANamesFileEveryNameIsTheFallback) {
  // Every line here is shorter than four characters, so the file exists but yields no names. It
  // has to be replaced before Instance() is called.
  WriteResource(RankManager::kNamesResource, "ab\n\nxyz\n");
  RankManager* ranks = RankManager::Instance();
  EXPECT_TRUE(ranks->NameList.empty());
  ranks->RandomListData(35000, 65000, 4);
  ASSERT_EQ(ranks->RankDataList.size(), 100u);
  for (const RankDataPtr& e : ranks->RankDataList) EXPECT_EQ(e->Name(), "Player");
}

// The range runs from half the perfect total up to the total, halved as integers, so a total of 1
// gives 0 to 1. Endless triples the total first: 30000 becomes 90000, with 45000 as the low end.
// Three times 2000000000 does not fit an int, so the high end stops at 2147483647 and the low end
// is half of that.
TEST_F(RankManagerTest, ALevelsScoreRangeFollowsItsPerfectTotal) {
  const struct {
    std::string difficulty;
    int total;
    int low;
    int high;
  } cases[] = {
      {"normal", 18600, 9300, 18600},   {"hard", 57550, 28775, 57550},  {"online", 31400, 15700, 31400},
      {"endless", 30000, 45000, 90000},  // three perfect passes
      {"normal", 1, 0, 1},               // too small to spread: still below a perfect run
      {"normal", 0, 15000, 30000},       // no readable level file: the fixed ranges
      {"endless", 0, 35000, 65000},      {"unknown", 0, 35000, 65000},
      {"endless", 2000000000, 1073741823, 2147483647},  // no overflow
  };
  for (const auto& c : cases) {
    SongData level;
    level.Difficulty = c.difficulty;
    // Starting at -1, which no case expects, makes an output that was never written show up as a
    // failure.
    int low = -1;
    int high = -1;
    RankManager::LevelScoreRange(level, c.total, low, high);
    EXPECT_EQ(low, c.low) << c.difficulty << " " << c.total;
    EXPECT_EQ(high, c.high) << c.difficulty << " " << c.total;
  }
}

TEST_F(RankManagerTest, ARaisedScoreMovesThePlayersEntryUpTheBoardItStandsOn) {
  RankManager* ranks = RankManager::Instance();
  ranks->RandomListData(35000, 65000, 5);
  RankDataPtr me = Player(ranks->RankDataList[80]->score + 5);
  ranks->UpdateMyRank(me);
  ASSERT_TRUE(ranks->Holds(me));
  EXPECT_EQ(ranks->MyPlace(), 81);
  // The list shares this object, so the new score is on the board at once but at the old position.
  // UpdateMyRank has to follow to move the row.
  me->score = ranks->RankDataList[10]->score + 5;
  ranks->UpdateMyRank(me);
  EXPECT_EQ(ranks->MyPlace(), 11);
  EXPECT_EQ(ranks->RankDataList.size(), 101u) << "moved, not added twice";
  RankDataPtr low = Player(0);
  ranks->UpdateMyRank(low);
  EXPECT_FALSE(ranks->Holds(low)) << "off the board it joins only by beating the lowest";
}

// Rows of other players on the server's board, best first.
std::vector<RankDataPtr> RealRows(const std::vector<int>& scores) {
  std::vector<RankDataPtr> rows;
  for (size_t i = 0; i < scores.size(); ++i) {
    auto row = std::make_shared<RankData>();
    row->Person.name = "Real" + std::to_string(i);
    // Ids start at "100" and stay far below the player's "8888", so a count by id cannot mistake
    // one of these rows for the player.
    row->Person.userId = std::to_string(100 + i);
    row->score = scores[i];
    rows.push_back(row);
  }
  return rows;
}

TEST_F(RankManagerTest, RealRowsStandByScoreWithEvenlyTakenGeneratedRowsFillingTheBoard) {
  RankManager* ranks = RankManager::Instance();
  ranks->RandomListData(35000, 65000, 3);
  const std::vector<RankDataPtr> generated = ranks->RankDataList;
  ASSERT_EQ(generated.size(), 100u);
  // Real scores in and around the generated ones, some equal to a generated score.
  const auto scoresFor = [&](size_t n) {
    std::vector<int> scores;
    for (size_t i = 0; i < n; ++i) {
      // Every third score copies a generated one to force ties. The others fall from 65683, above
      // any generated score, to 34300 at i = 100, below all of them.
      scores.push_back(i % 3 == 0 ? generated[(i * 7) % 100]->score : 66000 - static_cast<int>(i) * 317);
    }
    std::sort(scores.rbegin(), scores.rend());
    return scores;
  };
  // The total can exceed the rows passed in, since it also counts the player's own row and rows
  // that were not fetched. With 1 row and a total of 2, 98 generated rows are kept and the board
  // has 99, leaving one slot for the player.
  const struct {
    size_t realRows;
    int total;
  } cases[] = {{0, 0}, {1, 2}, {5, 6}, {50, 50}, {99, 100}, {100, 100}, {101, 130}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    const std::vector<RankDataPtr> real = RealRows(scoresFor(c.realRows));
    const std::vector<RankDataPtr> board = RankManager::MergeBoards(generated, real, c.total);
    const size_t keep = static_cast<size_t>(std::max(0, 100 - c.total));
    ASSERT_EQ(board.size(), real.size() + keep);
    // A set, so a generated row used twice counts once and the size check below fails.
    std::set<RankDataPtr> fromGenerated;
    for (const RankDataPtr& row : board) {
      if (std::find(real.begin(), real.end(), row) != real.end()) {
        EXPECT_TRUE(row->real);
      } else {
        ASSERT_NE(std::find(generated.begin(), generated.end(), row), generated.end()) << "a row from nowhere";
        EXPECT_FALSE(row->real);
        fromGenerated.insert(row);
      }
    }
    EXPECT_EQ(fromGenerated.size(), keep) << "each generated row once";
    // No generated row above a real one that scores less or the same.
    for (size_t i = 0; i < board.size(); ++i) {
      for (size_t j = i + 1; j < board.size(); ++j) {
        EXPECT_GE(board[i]->score, board[j]->score) << i << " " << j;
        // On a tie the real row stands first, so a generated row above a real one must score
        // strictly more.
        if (!board[i]->real && board[j]->real) EXPECT_GT(board[i]->score, board[j]->score) << i << " " << j;
      }
    }
    // The generated rows kept spread over the whole generated board: its best and one near its end.
    if (keep > 0) {
      EXPECT_TRUE(fromGenerated.count(generated.front()));
      size_t lowest = 0;
      for (size_t i = 0; i < generated.size(); ++i) {
        if (fromGenerated.count(generated[i])) lowest = i;
      }
      // Taking rows evenly leaves steps of about 100 / keep between them. With 50 kept the step is
      // 2, so the lowest one kept must be at index 97 or later.
      EXPECT_GE(lowest + 100 / keep, 99u);
    }
  }
}

TEST_F(RankManagerTest, OnARealBoardThePlayerStandsOnceAtTheVerifiedBestAndSigningOutBringsTheGeneratedBack) {
  VorniskTools::SDKManager::Create();
  auto& store = engine::KeyValueStore::Get();
  store.SetString(VorniskTools::FBManager::kLoggedInKey, "true");
  PlayerLocalData::SetUserId("42");
  RankManager* ranks = RankManager::Instance();
  SongData level;
  level.LevelID = 9;
  level.Difficulty = "normal";
  ranks->LevelBoard(level);
  const std::vector<RankDataPtr> generated = ranks->RankDataList;
  ASSERT_EQ(generated.size(), 100u);
  EXPECT_FALSE(ranks->ShowsRealBoard());

  int told = 0;
  auto watcher = std::make_unique<engine::Object>();
  // The first callback adds 100 and its replacement adds 1, so a total of 1 after one answer
  // proves that only the second is still registered.
  ranks->WatchBoard(engine::Ref<engine::Object>(watcher.get()), [&told] { told += 100; });
  // Watching again replaces the first call; a watcher gone is not called.
  ranks->WatchBoard(engine::Ref<engine::Object>(watcher.get()), [&told] { ++told; });
  int goneTold = 0;
  {
    engine::Object gone;
    ranks->WatchBoard(engine::Ref<engine::Object>(&gone), [&goneTold] { ++goneTold; });
  }
  // Another level's answer changes nothing shown.
  ranks->ApplyRealBoard({10, 1, RealRows({90000}), std::nullopt, std::nullopt});
  EXPECT_EQ(told, 0);
  EXPECT_EQ(ranks->RankDataList, generated);

  // Two others and the player, whose verified best (20000) is under the local one (a run not sent yet).
  ranks->ApplyRealBoard({9, 3, RealRows({29990, 15000}), 2, 20000});
  EXPECT_EQ(told, 1);
  EXPECT_EQ(goneTold, 0);
  ASSERT_TRUE(ranks->ShowsRealBoard());
  // The total of 3 includes the player, so 97 generated rows join the two real ones. The board
  // stays at 99 until UpdateMyRank adds the player as the hundredth.
  EXPECT_EQ(ranks->RankDataList.size(), 2u + 97u);
  RankDataPtr results = Player(28000);
  ranks->UpdateMyRank(results);
  ASSERT_TRUE(ranks->Holds(results));
  EXPECT_EQ(results->score, 20000) << "the verified best, not the unverified one";
  EXPECT_TRUE(results->real);
  EXPECT_EQ(ranks->RankDataList.size(), 100u);
  const int place = ranks->MyPlace();
  ASSERT_GE(place, 2);
  for (int i = 0; i < place - 1; ++i) EXPECT_GE(ranks->RankDataList[static_cast<size_t>(i)]->score, 20000);
  // A generated row can at most tie with Real0 at 29990, and ties put the real row first.
  EXPECT_EQ(ranks->RankDataList.front()->Name(), "Real0") << "no generated score reaches 30000";
  // The panel's own entry takes the place of the results' one: never two rows of the player.
  RankDataPtr panel = Player(28000);
  ranks->AddMyRank(panel);
  EXPECT_TRUE(ranks->Holds(panel));
  EXPECT_FALSE(ranks->Holds(results));
  EXPECT_EQ(std::count_if(ranks->RankDataList.begin(), ranks->RankDataList.end(),
                          [](const RankDataPtr& r) { return r->UserId() == "8888"; }),
            1);

  // The player further down than the rows fetched, or not verified at all: off the list.
  ranks->ApplyRealBoard({9, 500, RealRows(std::vector<int>(101, 29000)), 300, 100});
  EXPECT_EQ(told, 2);
  RankDataPtr far = Player(28000);
  ranks->UpdateMyRank(far);
  EXPECT_FALSE(ranks->Holds(far));
  EXPECT_FALSE(far->real);
  EXPECT_EQ(ranks->RankDataList.size(), 101u) << "only real rows once the board has a hundred";
  ranks->ApplyRealBoard({9, 2, RealRows({29990, 15000}), std::nullopt, std::nullopt});
  RankDataPtr refused = Player(28000);
  ranks->UpdateMyRank(refused);
  EXPECT_FALSE(ranks->Holds(refused));
  // Without a verified best the entry keeps its local score, unlike the results entry above, which
  // was lowered to 20000.
  EXPECT_EQ(refused->score, 28000);

  // Signed out: the same level's generated board as it was.
  store.SetString(VorniskTools::FBManager::kLoggedInKey, "false");
  ranks->LevelBoard(level);
  EXPECT_FALSE(ranks->ShowsRealBoard());
  // Compares pointers: the very rows made before signing in to the real board return, not a new
  // random set.
  EXPECT_EQ(ranks->RankDataList, generated);
  for (const RankDataPtr& row : ranks->RankDataList) EXPECT_FALSE(row->real);
}

}  // namespace
