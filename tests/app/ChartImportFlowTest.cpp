/*
 * Writes a StepMania chart with a matching click-track WAV, then drives the game through scripted
 * sessions and checks the JSON dumps they print. The first session drops the folder on the game,
 * waits for the import, then plays and wins the song. The second one drops nothing, so the song it
 * lists can only come from what the first left in the data directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/GameSessionTest.h"
#include "content/ChartFixtures.h"
#include "content/ClickTrack.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The game binary on one data directory of a player past the first level, offline, with a
// StepMania song folder beside it.
class ChartImportFlowTest : public GameSessionTest {
 protected:
  void SetUp() override { Prepare("temposight-chartflow", true); }
  std::vector<Json> Start(const Json& steps) { return SessionInMySongs(steps); }

  // Rows are copied out, so the result does not depend on the dump. Each row must carry a boolean
  // "mine", because operator[] on a const Json does not add a missing key.
  static std::vector<Json> MineRows(const Json& dump) {
    std::vector<Json> rows;
    for (const auto& r : dump["rows"])
      if (r["mine"].get<bool>()) rows.push_back(r);
    return rows;
  }
};

TEST_F(ChartImportFlowTest, ADroppedStepManiaFolderIsAnOwnSongThatPlaysWinsAndOutlivesARestart) {
  const fs::path song = dir / "Steady Beat";
  fs::create_directories(song);
  std::ofstream(song / "steady.sm") << chart_fixtures::kSteady;
  WriteWav(song / "steady.wav", ClickTrack(120, 10.0, 22050), 22050);

  // Two dump steps give two results: first[0] is the menu after the import, first[1] the results
  // after the run. The press takes row 0, so the imported song has to be listed first.
  const auto first = Start(Json::array({{{"drop", song.string()}},
                                        {{"wait_for", "ADDSONG"}},
                                        {{"wait_for_chart", true}, {"timeout_ms", 60000}},
                                        {{"wait_ms", 600}},
                                        {{"dump", true}},
                                        {{"press", "BtnPlayClick"}, {"row", 0}},
                                        {{"autoplay", "perfect"}},
                                        {{"wait_for", "GAMEOVER"}, {"timeout_ms", 300000}},
                                        {{"dump", true}}}));
  ASSERT_EQ(first.size(), 2u);
  const auto added = MineRows(first[0]);
  ASSERT_EQ(added.size(), 1u) << first[0]["rows"];
  EXPECT_EQ(added[0]["name"], "SteadyBeat") << "the chart's title names the song";
  EXPECT_TRUE(first[0]["add_song"].is_null()) << "a kept song closes the panel: " << first[0]["add_song"];
  const int levelId = added[0]["level_id"];
  // Only the last three digits are fixed: 1901 and 2901 would both pass, 1902 would not.
  EXPECT_EQ(levelId % 1000, 901);
  // Shows that the run was of the imported song and not of another one in row 0.
  EXPECT_EQ(first[1]["result"]["level_id"], levelId);
  EXPECT_TRUE(first[1]["result"]["won"].get<bool>()) << first[1]["result"];
  EXPECT_EQ(first[1]["result"]["miss"], 0) << first[1]["result"];
  EXPECT_EQ(first[1]["result"]["stars"], 3) << "the chart's three stars";
  EXPECT_TRUE(fs::exists(dir / "data" / "SteadyBeat.mp3"));

  const auto second = Start(Json::array({{{"dump", true}}}));
  ASSERT_EQ(second.size(), 1u);
  const auto kept = MineRows(second[0]);
  ASSERT_EQ(kept.size(), 1u) << second[0]["rows"];
  EXPECT_EQ(kept[0]["name"], "SteadyBeat");
  EXPECT_EQ(kept[0]["level_id"].get<int>() % 1000, 901);
}

}  // namespace
