/*
 * Builds SongData from JSON records and checks how each position is read, which records are
 * refused, where scores are stored and which file paths result. Most tests start from a valid
 * SongRecord, change one field or position and turn it into an array with ArrayOf. The constructor
 * also reads score, stars and favourite from the key-value store, so a test has to fill the store
 * before it builds the object.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ContentFixture.h"
#include "content/SongData.h"
#include "engine/io/KeyValueStore.h"

namespace {

using Json = VorniskTools::JsonText::Value;

// The order of Values() becomes the order of positions, which is what SongData goes by.
Json ArrayOf(const SongRecord& r) {
  Json j = Json::array();
  for (const auto& v : r.Values()) j.push_back(v);
  return j;
}

class SongDataTest : public ContentFixture {};

// The song id comes from the level id: 3005 gives song 5. The daily mark is not in the record but
// is the constructor's second argument, false when left out.
TEST_F(SongDataTest, ReadsEveryPositionOfAnArrayRecord) {
  SongRecord r;
  r.levelID = "3005";
  r.unlockNum = "12";
  r.hot = "1";
  r.speed = "1.25";
  const SongData s(ArrayOf(r));
  EXPECT_EQ(s.LevelID, 3005);
  EXPECT_EQ(s.SongID, 5);
  EXPECT_EQ(s.SongName, "Windfall");
  EXPECT_EQ(s.Artist, "Artist");
  EXPECT_EQ(s.Difficulty, "normal");
  EXPECT_EQ(s.UnlockType, "star");
  EXPECT_EQ(s.UnlockNum, 12);
  EXPECT_EQ(s.SongUrl, "http://x/m.mp3");
  EXPECT_EQ(s.HP, 3);
  EXPECT_EQ(s.ImgUrl, "http://x/c.png");
  EXPECT_EQ(s.RandomPath, "Path1");
  EXPECT_FLOAT_EQ(s.SongBPM, 128.5f);
  EXPECT_EQ(s.StartTime, 1500);
  EXPECT_EQ(s.EndTime, 90000);
  EXPECT_EQ(s.DifficultyType, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.IsHotSong, "1");
  EXPECT_FALSE(s.IsNewSong.has_value());
  EXPECT_FLOAT_EQ(s.Speed, 1.25f);
  EXPECT_FALSE(s.isDailySong);
  EXPECT_TRUE(SongData(ArrayOf(r), true).isDailySong);
}

// The names run backwards from z to j, so a parser that sorted members would hand the values over
// in reverse. Empty text is accepted in some positions: it gives 0 for UnlockNum, 1 for Speed, no
// value for the hot mark and a single empty entry in DifficultyType.
TEST_F(SongDataTest, ObjectRecordIsReadByMemberOrderAndNumbersReadAsText) {
  // Member names are not read: only their file order counts.
  const Json record = Json::parse(R"({"z":1005,"y":"Song","x":"A","w":"hard","v":"coin","u":"",
      "t":"u","s":7,"r":"i","q":"P","p":99.5,"o":0,"n":60000,"m":"","l":"","k":"1","j":""})");
  const SongData s(record);
  EXPECT_EQ(s.LevelID, 1005);
  EXPECT_EQ(s.SongID, 5);
  EXPECT_EQ(s.Difficulty, "hard");
  EXPECT_EQ(s.HP, 7);
  EXPECT_FLOAT_EQ(s.SongBPM, 99.5f);
  EXPECT_EQ(s.UnlockNum, 0);
  EXPECT_FLOAT_EQ(s.Speed, 1.0f);
  EXPECT_FALSE(s.IsHotSong.has_value());
  EXPECT_EQ(s.IsNewSong, "1");
  EXPECT_EQ(s.DifficultyType, (std::vector<std::string>{""}));
}

// Each record has one defect and has to throw rather than be read in part.
TEST_F(SongDataTest, BrokenRecordsFailToConstruct) {
  struct Case {
    const char* what;
    Json record;
  };
  Json shortRecord = ArrayOf(SongRecord{});
  // Removes the last of the 17 positions.
  shortRecord.erase(16);
  Json withNull = ArrayOf(SongRecord{});
  withNull[7] = nullptr;
  Json withBool = ArrayOf(SongRecord{});
  withBool[2] = true;
  Json emptyHP = ArrayOf(SongRecord{});
  emptyHP[7] = "";
  Json badId = ArrayOf(SongRecord{});
  // Text counts as a number only as a whole; the leading "10" is not taken.
  badId[0] = "10x1";
  Json floatId = ArrayOf(SongRecord{});
  // A fraction is refused, not cut down to 1001.
  floatId[0] = 1001.5;
  const Case cases[] = {{"16 positions", shortRecord}, {"null HP", withNull},
                        {"boolean artist", withBool},  {"empty HP", emptyHP},
                        {"id not a number", badId},    {"fractional id", floatId},
                        {"not a record", Json("text")}};
  for (const Case& c : cases) EXPECT_THROW(SongData{c.record}, std::runtime_error) << c.what;
}

// A blank object leaves the hot mark without a value, which is not the same as empty text.
TEST_F(SongDataTest, BlankRecordHasSpeedOneAndNothingElse) {
  const SongData s;
  EXPECT_FLOAT_EQ(s.Speed, 1.0f);
  EXPECT_EQ(s.LevelID, 0);
  EXPECT_EQ(s.SongName, "");
  EXPECT_FALSE(s.isAd);
  EXPECT_FALSE(s.IsHotSong.has_value());
}

// The keys are the level id followed by the field, such as "1001LevelScore". The setters change
// the object and the store together, and the object built at the end finds the favourite that was
// stored.
TEST_F(SongDataTest, ScoreStarsAndFavouriteLiveUnderKeysOfTheLevelId) {
  auto& store = engine().prefs();
  store.SetInt("1001LevelScore", 4200);
  store.SetInt("1001LevelStar", 2);
  SongData s(ArrayOf(SongRecord{}));
  EXPECT_EQ(s.LevelScore, 4200);
  EXPECT_EQ(s.LevelStar, 2);
  EXPECT_EQ(s.IsFavorite, 0);

  SongData::SetLevelScore(s, 5000);
  SongData::SetLevelStar(s, 3);
  SongData::SetFavorite(s, 1);
  EXPECT_EQ(s.LevelScore, 5000);
  EXPECT_EQ(store.GetInt("1001LevelScore"), 5000);
  EXPECT_EQ(store.GetInt("1001LevelStar"), 3);
  EXPECT_EQ(store.GetInt("1001IsFavorite"), 1);
  EXPECT_EQ(SongData(ArrayOf(SongRecord{})).IsFavorite, 1);
}

// Hard, online and endless levels share the hard file. The match is case-sensitive, and a
// difficulty it does not know gives an empty name.
TEST_F(SongDataTest, LevelFileNameFollowsTheDifficulty) {
  const std::pair<const char*, const char*> cases[] = {{"normal", "Windfall-normal"},
                                                       {"hard", "Windfall-hard"},
                                                       {"online", "Windfall-hard"},
                                                       {"endless", "Windfall-hard"},
                                                       {"Normal", ""},
                                                       {"", ""}};
  for (const auto& [difficulty, expected] : cases) {
    SongRecord r;
    r.difficulty = difficulty;
    EXPECT_EQ(SongData(ArrayOf(r)).LevelFileName(), expected) << difficulty;
  }
}

// A separator of either kind, a parent folder or a zero byte in the name makes all three path
// methods return empty text.
TEST_F(SongDataTest, SongNamesThatCouldLeaveTheirFolderGiveNoPath) {
  const std::vector<std::string> names = {"../../etc/passwd",    "a/b", "a\\b", "/abs", "..",
                                          std::string("a\0b", 3)};
  for (const std::string& name : names) {
    SongRecord r;
    r.songName = name;
    const SongData s(ArrayOf(r));
    EXPECT_EQ(s.LevelFileName(), "") << name;
    EXPECT_EQ(s.MusicFilePath(), "") << name;
    EXPECT_EQ(s.MusicResourcePath(), "") << name;
  }
  const SongData plain(ArrayOf(SongRecord{}));
  EXPECT_EQ(plain.MusicFilePath(), dataDir().string() + "/Windfall.mp3");
  EXPECT_EQ(plain.MusicResourcePath(), "Musics/Windfall");
}

// The size is an eighteenth position. Unlike the other positions, a malformed value here leaves it
// unset and the record stays usable. Zero is a proper count and differs from unset, and 5000000000
// does not fit in 32 bits.
TEST_F(SongDataTest, TheOptionalDownloadSizeIsAByteCountOrUnset) {
  struct Case {
    const char* name;
    bool present;
    Json value;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"absent (a list of 17 positions)", false, Json(), std::nullopt},
      {"number", true, Json(3355443), 3355443},
      {"text", true, Json("1048576"), 1048576},
      {"over 4 GB", true, Json(int64_t{5000000000}), int64_t{5000000000}},
      {"zero", true, Json(0), 0},
      {"empty", true, Json(""), std::nullopt},
      {"negative", true, Json(-4), std::nullopt},
      {"fraction", true, Json("12.5"), std::nullopt},
      {"word", true, Json("lots"), std::nullopt},
      {"null", true, Json(nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    Json record = ArrayOf(SongRecord{});
    // Appended after the 17 regular positions, so none of them moves.
    if (c.present) record.push_back(c.value);
    const SongData level(record);
    EXPECT_EQ(level.DownloadBytes, c.expected) << c.name;
    // The record reads as it did without the position.
    EXPECT_EQ(level.LevelID, 1001) << c.name;
    EXPECT_EQ(level.SongName, "Windfall") << c.name;
  }
}

}  // namespace
