#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "engine/random/Random.h"
#include "meta/RankManager.h"

namespace {

class RankManagerTest : public ContentFixture {
 protected:
  void SetUp() override { WriteResource(RankManager::kNamesResource, "Aurelia\nBo\n\nCassius\nDee\nEvander\r\nFaye\n"); }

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
  static RankDataPtr Player(int score) {
    auto me = std::make_shared<RankData>();
    me->Person.userId = "8888";
    me->score = score;
    return me;
  }
};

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
  EXPECT_EQ(ranks->RankDataList, first);
  EXPECT_EQ(Board(*ranks), shown);

  ranks->RandomListData(35000, 65000, 8);
  EXPECT_EQ(ranks->curSongID, 8);
  ranks->RandomListData(35000, 65000, 7);
  EXPECT_NE(Board(*ranks), shown) << "coming back makes a new board";
}

TEST_F(RankManagerTest, ScoresAreTensWithinTheRangeBestFirstAndNamesFromTheFile) {
  RankManager* ranks = RankManager::Instance();
  const struct {
    int min, max, lowest, highest;
  } ranges[] = {{35000, 65000, 35000, 64990}, {15000, 30000, 15000, 29990}, {64990, 65000, 64990, 64990},
                {35000, 35010, 35000, 35000}, {35001, 35019, 35000, 35010}};
  int song = 100;
  for (const auto& r : ranges) {
    ranks->RandomListData(r.min, r.max, ++song);
    ASSERT_EQ(ranks->RankDataList.size(), 100u);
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
  ranks->RandomListData(35000, 65000, 2);
  EXPECT_EQ(Board(*ranks), board);
}

TEST_F(RankManagerTest, APlayerJoinsOnlyByBeatingTheLowestEntry) {
  RankManager* ranks = RankManager::Instance();
  ranks->RandomListData(35000, 65000, 3);
  const int lowest = ranks->RankDataList.back()->score;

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

  RankDataPtr middle = Player(ranks->RankDataList[50]->score + 5);
  ranks->AddMyRank(middle);
  ASSERT_TRUE(ranks->Holds(middle));
  EXPECT_EQ(ranks->RankDataList[50], middle);
}

TEST_F(RankManagerTest, WithoutANamesFileEveryNameIsTheFallback) {
  WriteResource(RankManager::kNamesResource, "ab\n\nxyz\n");
  RankManager* ranks = RankManager::Instance();
  EXPECT_TRUE(ranks->NameList.empty());
  ranks->RandomListData(35000, 65000, 4);
  ASSERT_EQ(ranks->RankDataList.size(), 100u);
  for (const RankDataPtr& e : ranks->RankDataList) EXPECT_EQ(e->Name(), "Player");
}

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
  me->score = ranks->RankDataList[10]->score + 5;
  ranks->UpdateMyRank(me);
  EXPECT_EQ(ranks->MyPlace(), 11);
  EXPECT_EQ(ranks->RankDataList.size(), 101u) << "moved, not added twice";
  RankDataPtr low = Player(0);
  ranks->UpdateMyRank(low);
  EXPECT_FALSE(ranks->Holds(low)) << "off the board it joins only by beating the lowest";
}

}  // namespace
