/*
 * Checks how stored level text becomes note, lane-weight and score values. Level entries are JSON
 * arrays whose meaning lies in their positions, and numbers and texts are accepted alike. The
 * constructors throw on bad content, and the reader turns such a throw into a false or empty
 * result. Notes read before a bad entry are kept, whereas one bad lane set discards the whole
 * list.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "gameplay/LevelFileReader.h"
#include "gameplay/NoteData.h"
#include "content/PathData.h"
#include "gameplay/ScoreConfig.h"

using nlohmann::json;

// The positions are time, lane, type, length, offset, hit interval and move speed. An empty text
// leaves its number at 0, and values after the seventh are ignored. Lane and offset remain text,
// so the number -0.25 becomes "-0.25" and an empty one can still be told from 0.
TEST(NoteDataTest, ReadsEveryPositionAsText) {
  NoteData n(json::parse(R"([1250, "", 4, "5", "", 120, ""])"));
  EXPECT_EQ(n.Time, 1250);
  EXPECT_EQ(n.Path, "");
  EXPECT_EQ(n.Type, NoteType::MoreHit);
  EXPECT_EQ(n.Length, 5);
  EXPECT_EQ(n.Offset, "");
  EXPECT_EQ(n.HitInterval, 120);
  EXPECT_FLOAT_EQ(n.MoveSpeed, 0.0f);

  NoteData full(json::parse(R"(["900", 2, "3", "", -0.25, "", "1.5", "ignored", 7])"));
  EXPECT_EQ(full.Time, 900);
  EXPECT_EQ(full.Path, "2");
  EXPECT_EQ(full.Type, NoteType::Slider);
  EXPECT_EQ(full.Offset, "-0.25");
  EXPECT_FLOAT_EQ(full.MoveSpeed, 1.5f);
}

// Positions beyond the end of an entry keep the same defaults as empty ones, so a plain note needs
// three values.
TEST(NoteDataTest, ShortEntriesKeepDefaults) {
  NoteData n(json::parse("[1000, 3, 1]"));
  EXPECT_EQ(n.Time, 1000);
  EXPECT_EQ(n.Path, "3");
  EXPECT_EQ(n.Type, NoteType::Normal);
  EXPECT_EQ(n.Length, 0);
  EXPECT_EQ(n.HitInterval, 0);
  EXPECT_TRUE(n.Offset.empty());

  NoteData fromStrings(std::vector<std::string>{"700", "0", "6"});
  EXPECT_EQ(fromStrings.Time, 700);
  EXPECT_EQ(fromStrings.Type, NoteType::Coin);

  NoteData coin(NoteType::Coin);
  EXPECT_EQ(coin.Type, NoteType::Coin);
  EXPECT_EQ(coin.Time, 0);
}

// Stored types count from 1 and the array from 0, so stored 4 is compared with expected[3], the
// multi-hit.
TEST(NoteDataTest, FileTypesMapToKinds) {
  const NoteType expected[] = {NoteType::Normal,  NoteType::Star, NoteType::Slider,
                               NoteType::MoreHit, NoteType::Boom, NoteType::Coin};
  for (int stored = 1; stored <= 6; ++stored) {
    EXPECT_EQ(NoteData(json::array({0, "", stored})).Type, expected[stored - 1]) << stored;
  }
}

TEST(NoteDataTest, RefusesBadContent) {
  // Types 0 and 7 lie just outside the valid 1 to 6. "1.5" checks that a whole number is wanted
  // and not cut down to 1.
  for (const char* text : {R"(["abc", 1, 1])", R"([100, 1, 7])", R"([100, 1, 0])", R"([100, 1, "1.5"])",
                           R"([100, 1, 1, "x"])", R"({"Time": 1})"}) {
    EXPECT_THROW(NoteData(json::parse(text)), std::invalid_argument) << text;
  }
}

TEST(PathDataTest, ReadsSixValuesAndSplitsOffsets) {
  PathData p(json::parse(R"(["Easy", "3", 2, "1", 0, "0;0.1;-0.2"])"));
  EXPECT_EQ(p.Title, "Easy");
  EXPECT_EQ(p.Count0Weight, 3);
  EXPECT_EQ(p.Count1Weight, 2);
  EXPECT_EQ(p.Count2Weight, 1);
  EXPECT_EQ(p.Count3Weight, 0);
  EXPECT_EQ(p.SingleOffset, (std::vector<float>{0.0f, 0.1f, -0.2f}));
  EXPECT_EQ(PathData(json::parse(R"(["One", 1, 0, 0, 0, 0.25])")).SingleOffset, std::vector<float>{0.25f});
  // An empty offset text is legal here and gives an empty list; it is SetNoteList that refuses
  // such a set later.
  EXPECT_TRUE(PathData(json::parse(R"(["None", 1, 0, 0, 0, ""])")).SingleOffset.empty());
  EXPECT_THROW(PathData(json::parse(R"(["Short", 1, 0, 0, 0])")), std::invalid_argument);
}

TEST(ScoreConfigTest, IndexesByKindWithBombsAndCoinsWorthNothing) {
  constexpr ScoreConfig perfect{150, 250, 50, 50};
  EXPECT_EQ(perfect[NoteType::Normal], 150);
  EXPECT_EQ(perfect[NoteType::Star], 250);
  EXPECT_EQ(perfect[NoteType::Slider], 50);
  EXPECT_EQ(perfect[NoteType::MoreHit], 50);
  EXPECT_EQ(perfect[NoteType::Boom], 0);
  EXPECT_EQ(perfect[NoteType::Coin], 0);
}

TEST(LevelFileReaderTest, HandsEntriesInOrderAndStopsAtTheFirstBadOne) {
  std::vector<int> times;
  // A throw from NoteData inside the callback is what ends the reading at "oops", after 100 has
  // been stored and before 300 is seen.
  auto receive = [&](const nlohmann::ordered_json& e) { times.push_back(NoteData(e).Time); };
  EXPECT_TRUE(LevelFileReader::ReadEntries("[[100,1,1],[200,\"\",2],[300,4,5]]", receive));
  EXPECT_EQ(times, (std::vector<int>{100, 200, 300}));

  times.clear();
  EXPECT_FALSE(LevelFileReader::ReadEntries("[[100,1,1],[\"oops\",1,1],[300,4,5]]", receive));
  EXPECT_EQ(times, std::vector<int>{100}) << "entries before the failure are kept";

  times.clear();
  // The first entry is complete, yet nothing may be handed on: text that is not whole JSON must
  // fail before the callback is called.
  EXPECT_FALSE(LevelFileReader::ReadEntries("[[100,1,1],", receive));
  EXPECT_FALSE(LevelFileReader::ReadEntries("{\"a\":1}", receive));
  EXPECT_TRUE(times.empty());
}

TEST(LevelFileReaderTest, ReadsLaneWeightFile) {
  auto sets = LevelFileReader::ReadPathWeights(R"([["A",1,0,0,0,"0"],["B",0,1,0,0,"0.1;0.2"]])");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1].Title, "B");
  EXPECT_TRUE(LevelFileReader::ReadPathWeights(R"([["A",1,0,0,0,"0"],["B",1]])").empty());
}

// ordered_json is a different type from json, so the constructors have to accept both and read
// them alike.
TEST(NoteDataTest, OrderedJsonReadsAlike) {
  NoteData n(nlohmann::ordered_json::parse(R"(["1250", 2, "4", 5, "0.1", "120", 0.5])"));
  EXPECT_EQ(n.Time, 1250);
  EXPECT_EQ(n.Type, NoteType::MoreHit);
  EXPECT_EQ(n.Length, 5);
  EXPECT_EQ(n.HitInterval, 120);
  PathData p(nlohmann::ordered_json::parse(R"(["T", 1, 2, 3, 4, "0.5"])"));
  EXPECT_EQ(p.Count3Weight, 4);
}
