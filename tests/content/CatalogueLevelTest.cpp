/*
 * Follows a downloaded level from the encrypted song list to a finished headless run. The fixture
 * writes a list with one song and its level file, CatalogueLevel::Find turns a level number into
 * the paths of the level and of a temporary song record, and LevelDriver plays those two. The
 * failing cases show which stage notices a missing or damaged file and that a damaged one is
 * deleted.
 */
#include <gtest/gtest.h>

#include <string>

#include "ContentFixture.h"
#include "content/CatalogueLevel.h"
#include "gameplay/LevelDriver.h"

namespace {

using Json = VorniskTools::JsonText::Value;

// A data directory holding a downloaded song list with one level of our own and its level file;
// the lane-weight sets are the built-in ones ("Calm" among them).
class CatalogueLevelTest : public ContentFixture {
 protected:
  // Fills a record by name, then overwrites positions 9, 11 and 12 of its JSON form, which are the
  // lane-weight set, the start time and the end time. The end of 4000 ms leaves room after the
  // last note at 2500.
  CatalogueLevelTest() {
    SongRecord r;
    r.levelID = "1777";
    r.songName = "Custom";
    r.speed = "1.5";
    r.hot = "1";
    Json record = Json::array();
    for (const auto& v : r.Values()) record.push_back(v);
    record[9] = "Calm";
    record[11] = "0";
    record[12] = "4000";
    WriteFile(GameConfig::songlistPatch(), Encrypt(Json::array({record}).dump()));
    WriteFile(GameConfig::songLevelPatch() + "Custom-normal.json",
              Encrypt(R"([[1000,"1",1],[1500,"2",2],[2000,"3",1],[2500,"4",1]])"));
  }
};

TEST_F(CatalogueLevelTest, RecordRoundTripsThroughItsSeventeenPositions) {
  auto original = std::make_shared<SongData>(Json::parse(
      R"([2005,"Song","Art","hard","coin","12","u",4,"i","Wide","99.5",250,61000,"a;b;c","1","","0.75"])"));
  // Goes from SongData to a record and back, so a value written to the wrong position shows up as
  // a wrong field.
  const SongData copy(CatalogueLevel::ToRecord(*original));
  EXPECT_EQ(copy.LevelID, 2005);
  EXPECT_EQ(copy.SongName, "Song");
  EXPECT_EQ(copy.Difficulty, "hard");
  EXPECT_EQ(copy.UnlockNum, 12);
  EXPECT_EQ(copy.HP, 4);
  EXPECT_EQ(copy.RandomPath, "Wide");
  EXPECT_FLOAT_EQ(copy.SongBPM, 99.5f);
  EXPECT_EQ(copy.StartTime, 250);
  EXPECT_EQ(copy.EndTime, 61000);
  EXPECT_EQ(copy.DifficultyType, original->DifficultyType);
  EXPECT_EQ(copy.IsHotSong, "1");
  // The empty string at position 15 comes back as no value, not as an empty text.
  EXPECT_FALSE(copy.IsNewSong.has_value());
  EXPECT_FLOAT_EQ(copy.Speed, 0.75f);
}

TEST_F(CatalogueLevelTest, DownloadedLevelIsFoundAndPlayedHeadless) {
  std::string error;
  // The result owns the temporary record behind songRecordFile, so it has to stay alive until the
  // run has finished.
  auto found = CatalogueLevel::Find(1777, dataDir(), error);
  ASSERT_TRUE(found) << error;
  EXPECT_EQ(found->levelFile, GameConfig::songLevelPatch() + "Custom-normal.json");

  LevelDriver::Options options;
  options.levelFile = found->levelFile;
  options.songRecord = found->songRecordFile;
  options.dataDir = dataDir();
  const auto result = LevelDriver::PlayHeadless(options, error);
  ASSERT_TRUE(result) << error;
  EXPECT_EQ((*result)["level_id"], 1777);
  // The four notes of the level make 700: one counts 250 and the other three 150 each.
  EXPECT_EQ((*result)["total_score"], 250 + 3 * 150);
  EXPECT_EQ((*result)["won"], true);

  // The temporary record goes with the lookup.
  const auto recordFile = found->songRecordFile;
  // The path was copied first because the reset also destroys the member that held it.
  found.reset();
  EXPECT_FALSE(engine::FileSystem::Exists(recordFile));
}

TEST_F(CatalogueLevelTest, MissingLevelsAndFilesAreReported) {
  std::string error;
  EXPECT_FALSE(CatalogueLevel::Find(4242, dataDir(), error));
  EXPECT_NE(error.find("no level 4242"), std::string::npos);
  // The song stays in the list, so the next lookup gets past the number and fails on the level
  // file instead, naming it in the error.
  engine::FileSystem::Remove(GameConfig::songLevelPatch() + "Custom-normal.json");
  EXPECT_FALSE(CatalogueLevel::Find(1777, dataDir(), error));
  EXPECT_NE(error.find("Custom-normal"), std::string::npos);
}

TEST_F(CatalogueLevelTest, DamagedDownloadedLevelsAreDeletedOnTheWayIntoARun) {
  const std::string level = GameConfig::songLevelPatch() + "Custom-normal.json";
  std::string error;
  // A broken envelope is caught by the lookup.
  WriteFile(level, "not an envelope");
  EXPECT_FALSE(CatalogueLevel::Find(1777, dataDir(), error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_FALSE(engine::FileSystem::Exists(level));

  // A readable envelope with a bad note is caught by the spawner: no run, and the file goes.
  WriteFile(level, Encrypt(R"([[1000,"1",1],[1500,"2",99]])"));
  // The lookup accepts this file because its envelope decrypts. The 99 stands in the third
  // position, the note's kind, and is refused only when the run reads the notes.
  auto found = CatalogueLevel::Find(1777, dataDir(), error);
  ASSERT_TRUE(found) << error;
  LevelDriver::Options options;
  options.levelFile = found->levelFile;
  options.songRecord = found->songRecordFile;
  options.dataDir = dataDir();
  EXPECT_FALSE(LevelDriver::PlayHeadless(options, error));
  EXPECT_NE(error.find("damaged or unreadable"), std::string::npos) << error;
  EXPECT_FALSE(engine::FileSystem::Exists(level));
}

}  // namespace
