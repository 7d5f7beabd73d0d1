#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/GameSessionTest.h"
#include "content/ChildProcess.h"
#include "content/ClickTrack.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
// Charting and rating run on the wall clock; these limits only catch a hang, far above what a
// busy two-core machine under the sanitizers needs.
constexpr int kChartGuardMs = 300000;
constexpr int kRatingsGuardMs = 480000;

// Sessions of the game binary on one data directory of a player past the first level, offline,
// with audio files of their own beside it.
class MySongsFlowTest : public GameSessionTest {
 protected:
  void SetUp() override { Prepare("temposight-mysongs", true); }
  std::vector<Json> Start(const Json& steps) { return SessionInMySongs(steps); }

  // Every file of the data directory that belongs to songs: music, levels and the own-song list.
  std::set<std::string> SongFiles() const {
    // Paths are relative to the data directory, so a plain "NightDrive.mp3" in the set means a
    // file directly in it.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data")) {
      if (!entry.is_regular_file()) continue;
      const std::string rel = fs::relative(entry.path(), dir / "data").string();
      const std::string ext = entry.path().extension().string();
      // The name parts are searched in the whole relative path, so a folder with such a name
      // brings in the files below it as well.
      if (ext == ".mp3" || rel.find("MySongs") != std::string::npos || rel.find("-normal") != std::string::npos ||
          rel.find("-hard") != std::string::npos)
        files.insert(rel);
    }
    return files;
  }

  // The rating of an own song's normal level from the game binary, on the files it keeps.
  double RateOwnNormalLevel(const std::string& song) {
    fs::path level;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data"))
      if (entry.path().filename() == song + "-normal.json") level = entry.path();
    const Json records = Json::parse(std::ifstream(dir / "data" / "GameData" / "MySongs.json"));
    for (const auto& record : records) {
      if (record[1] != song || record[3] != "normal") continue;
      std::ofstream(dir / "record.json") << record.dump();
      const ChildResult r = RunChild({kGameBinary, "--rate", "--level-file", level.string(), "--song-record",
                                      (dir / "record.json").string()});
      EXPECT_EQ(r.exitCode, 0) << r.out;
      return Json::parse(r.out)["rating"].get<double>();
    }
    ADD_FAILURE() << "no normal record of " << song;
    return -1;
  }

  // Returns copies of the rows marked as the player's own, in the order of the dump.
  static std::vector<Json> MineRows(const Json& dump) {
    std::vector<Json> rows;
    for (const auto& r : dump["rows"])
      if (r["mine"].get<bool>()) rows.push_back(r);
    return rows;
  }
};

TEST_F(MySongsFlowTest, ADroppedSongIsChartedPlayedFromMySongsKeptOverARestartAndRemoved) {
  const fs::path song = dir / "night drive.wav";
  WriteWav(song, ClickTrack(120, 30.0, 44100), 44100, "Night Drive", "Someone");

  // First start: the empty tab, then a drop onto the window charts the song into it; it plays.
  const auto first = Start(Json::array({{{"dump", true}},
                                        {{"drop", song.string()}},
                                        {{"wait_for", "ADDSONG"}},
                                        {{"dump", true}},
                                        {{"wait_for_chart", true}, {"timeout_ms", kChartGuardMs}},
                                        {{"wait_ms", 600}},
                                        {{"wait_for_ratings", true}, {"timeout_ms", kRatingsGuardMs}},
                                        {{"dump", true}},
                                        {{"press", "BtnPlayClick"}, {"row", 0}},
                                        {{"autoplay", "perfect"}},
                                        {{"wait_for", "GAMEOVER"}, {"timeout_ms", 300000}},
                                        {{"dump", true}}}));
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0]["tab"], "mine");
  EXPECT_TRUE(first[0]["rows"].empty()) << first[0]["rows"];
  EXPECT_TRUE(first[1]["add_song"]["busy"].get<bool>()) << first[1]["add_song"];
  const auto added = MineRows(first[2]);
  ASSERT_EQ(added.size(), 1u) << first[2]["rows"];
  EXPECT_EQ(added[0]["name"], "NightDrive") << "the title tag names the song";
  EXPECT_TRUE(added[0]["downloaded"].get<bool>());
  EXPECT_TRUE(first[2]["add_song"].is_null()) << "a kept song closes the panel";
  const int levelId = added[0]["level_id"];
  // The row's difficulty is the rating of the level its play button starts.
  ASSERT_TRUE(added[0]["rating"].is_number()) << added[0];
  EXPECT_DOUBLE_EQ(added[0]["rating"].get<double>(), RateOwnNormalLevel("NightDrive"));
  EXPECT_EQ(first[3]["result"]["level_id"], levelId);
  EXPECT_TRUE(first[3]["result"]["won"].get<bool>()) << first[3]["result"];
  const auto kept = SongFiles();
  EXPECT_TRUE(kept.count("NightDrive.mp3")) << testing::PrintToString(kept);

  // Second start: still there. A damaged file and a 5 s file are refused and leave nothing; then
  // the song is removed after the question.
  const fs::path damaged = dir / "damaged.mp3";
  std::ofstream(damaged, std::ios::binary) << std::string(40000, '\x5a');
  const fs::path shortSong = dir / "short.wav";
  WriteWav(shortSong, ClickTrack(120, 5.0, 44100), 44100);
  const auto second = Start(Json::array({{{"dump", true}},
                                         {{"press", "AddSongBtnClick"}},
                                         {{"wait_for", "ADDSONG"}},
                                         {{"type", damaged.string()}, {"submit", true}},
                                         {{"wait_for_chart", true}, {"timeout_ms", kChartGuardMs}},
                                         {{"dump", true}},
                                         {{"type", "  \"" + shortSong.string() + "\" "}},
                                         {{"dump", true}},
                                         {{"press", "AddClick"}},
                                         {{"wait_for_chart", true}, {"timeout_ms", kChartGuardMs}},
                                         {{"dump", true}},
                                         {{"back", true}},
                                         {{"wait_ms", 600}},
                                         {{"press", "BtnRemoveClick"}, {"row", 0}},
                                         {{"wait_for", "REMOVESONG"}},
                                         {{"press", "RemoveClick"}},
                                         {{"wait_ms", 600}},
                                         {{"dump", true}}}));
  ASSERT_EQ(second.size(), 5u);
  const auto still = MineRows(second[0]);
  ASSERT_EQ(still.size(), 1u) << second[0]["rows"];
  EXPECT_EQ(still[0]["name"], "NightDrive");
  EXPECT_EQ(still[0]["level_id"].get<int>() % 1000, levelId % 1000) << "the same song (its stars may offer endless)";
  const Json& damagedRefusal = second[1]["add_song"];
  EXPECT_TRUE(damagedRefusal["refused"].get<bool>()) << damagedRefusal;
  EXPECT_NE(damagedRefusal["message"].get<std::string>().find("damaged.mp3 does not decode"), std::string::npos)
      << damagedRefusal;
  EXPECT_EQ(second[2]["field"], "  \"" + shortSong.string() + "\" ") << "typed into the focused field";
  const Json& shortRefusal = second[3]["add_song"];
  EXPECT_TRUE(shortRefusal["refused"].get<bool>()) << shortRefusal;
  EXPECT_NE(shortRefusal["message"].get<std::string>().find("short.wav lasts 5.0 s; a song needs at least 20 s"),
            std::string::npos)
      << shortRefusal;
  EXPECT_EQ(MineRows(second[3]).size(), 1u) << "refusals add nothing";
  EXPECT_TRUE(MineRows(second[4]).empty()) << second[4]["rows"];
  EXPECT_EQ(second[4]["tab"], "mine");
  for (const auto& file : SongFiles()) {
    EXPECT_EQ(file.find("NightDrive"), std::string::npos) << file << " outlived its song";
    EXPECT_EQ(file.find("damaged"), std::string::npos) << file;
    EXPECT_EQ(file.find("short"), std::string::npos) << file;
  }

  // Third start: the song added again takes the freed id and starts clean, without the removed
  // one's stars (which would offer its endless level).
  const auto third = Start(Json::array({{{"drop", song.string()}},
                                        {{"wait_for_chart", true}, {"timeout_ms", kChartGuardMs}},
                                        {{"wait_ms", 600}},
                                        {{"dump", true}}}));
  ASSERT_EQ(third.size(), 1u);
  const auto again = MineRows(third[0]);
  ASSERT_EQ(again.size(), 1u) << third[0]["rows"];
  EXPECT_EQ(again[0]["level_id"], levelId) << "the normal level, as for a song never played";
  EXPECT_EQ(again[0]["stars"], 0);
}

}  // namespace
