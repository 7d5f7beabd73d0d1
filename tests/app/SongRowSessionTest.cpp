/*
 * Checks which level each song row of the menu offers and starts, by driving the game binary
 * through script files and reading the JSON lines it prints. A test first writes a profile through
 * an in-process engine, then runs one or more sessions on the same data directory, so picks made
 * in one session can be looked for in the next or read back from the stored profile. Engine and
 * child process take turns on that directory: the helpers close theirs before a session starts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "player/PlayerLocalData.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

// The song rows' difficulty switch and tabs, played by headless sessions of the game binary on the
// built-in catalogue, one profile over several sessions.
class SongRowSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running side by side out of each other's profile.
    dir = std::filesystem::temp_directory_path() /
          ("temposight-songrow-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A returning player's profile, changed further by `more` (the profile is open).
  void Profile(const std::function<void()>& more = {}) {
    // Lives only until the end of this function, so the profile is closed again before a session
    // opens the same directory.
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    if (more) more();
  }
  // Reads the stored pick rather than a dump, so call it only between sessions.
  std::string PickOf(int songId) {
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    return PlayerLocalData::GetSongDifficulty(songId);
  }

  // The dump lines of one headless session; it must end with status 0.
  std::vector<Json> Session(const Json& steps) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", script.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", "http://127.0.0.1:9"},
                                   {}, true);
    // Standard error is captured too, and the message starts at the last script failure line; with
    // none found the substring starts at the end and is empty. The check is an EXPECT because
    // gtest's ASSERT macros need a void function, so callers assert the number of dumps before
    // indexing them.
    const size_t failure = r.out.rfind("temposight: script step");
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(failure == std::string::npos ? r.out.size() : failure);
    return script::DumpLines(r.out);
  }

  // Looks up by song id, not by position: song 1 sits in row 0. Gives null when the song has no
  // row, so check for that before reading its fields.
  static Json RowOf(const Json& dump, int songId) {
    for (const auto& row : dump["rows"]) {
      if (row["song_id"] == songId) return row;
    }
    return Json();
  }
  static std::vector<std::string> Offered(const Json& row) {
    std::vector<std::string> offered;
    for (const auto& choice : row["choices"]) offered.push_back(choice["difficulty"]);
    return offered;
  }

  std::filesystem::path dir;
};

// Takes whole step lists and single steps mixed: ToMenu() with its 7 steps, kDump and PlayRow(1)
// give 9. A single step is wrapped in an array first, since looping over the object itself would
// yield its values, such as a bare true for the dump step.
Json Steps(std::initializer_list<Json> parts) {
  Json steps = Json::array();
  for (const Json& part : parts) {
    for (const Json& s : part.is_array() ? part : Json::array({part})) steps.push_back(s);
  }
  return steps;
}

const Json kDump = script::Dump();
// Goes between starting a song and dumping, so that the dump's level_id is that of the run.
const Json kRunSetUp = {{"wait_for_run", true}, {"timeout_ms", 60000}};
Json Switch(const std::string& difficulty, int row) { return {{"difficulty", difficulty}, {"row", row}}; }
Json PlayRow(int row) { return {{"press", "BtnPlayClick"}, {"row", row}}; }

TEST_F(SongRowSessionTest, AHardPickPlaysTheHardLevelAndIsRememberedAndAClearedSongPlaysNormalAgain) {
  // Windfall (row 0) has three stars on its normal level; Emberline (row 1) none.
  Profile([] { engine::KeyValueStore::Get().SetInt(SongData::LevelStarKey(1001), 3); });
  // The three dumps show the menu as found, the menu after the switch and the run itself.
  const std::vector<Json> first = Session(Steps({script::ToMenu(), kDump, Switch("hard", 1), kDump, PlayRow(1),
                                                 kRunSetUp, kDump}));
  ASSERT_EQ(first.size(), 3u);
  const Json windfall = RowOf(first[0], 1);
  const Json emberline = RowOf(first[0], 2);
  ASSERT_FALSE(windfall.is_null());
  ASSERT_FALSE(emberline.is_null());
  EXPECT_EQ(windfall["row"], 0);
  EXPECT_EQ(emberline["row"], 1);
  EXPECT_EQ(Offered(windfall), (std::vector<std::string>{"normal", "hard", "endless"}));
  EXPECT_EQ(windfall["chosen"], "endless") << "three stars: the endless level by default";
  EXPECT_EQ(windfall["level_id"], 4001);
  EXPECT_EQ(Offered(emberline), (std::vector<std::string>{"normal", "hard"}));
  EXPECT_EQ(emberline["chosen"], "normal");
  EXPECT_EQ(emberline["level_id"], 1002);
  EXPECT_EQ(emberline["downloaded"], true);
  EXPECT_TRUE(emberline["download_bytes"].is_null());
  // The thousands tell the difficulty and the rest the song: for song 2, 1002 is normal and 2002
  // hard; for song 1, 4001 is endless.
  EXPECT_EQ(emberline["choices"][1]["level_id"], 2002);

  EXPECT_EQ(RowOf(first[1], 2)["chosen"], "hard");
  EXPECT_EQ(RowOf(first[1], 2)["level_id"], 2002);
  EXPECT_EQ(first[2]["level_id"], 2002) << "the run plays the hard level";
  EXPECT_EQ(PickOf(2), "hard");

  // A new session: the pick is still there; the cleared song plays its normal level again.
  const std::vector<Json> second = Session(Steps({script::ToMenu(), kDump, Switch("normal", 0), kDump, PlayRow(0),
                                                  kRunSetUp, kDump}));
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(RowOf(second[0], 2)["chosen"], "hard");
  EXPECT_EQ(RowOf(second[0], 2)["level_id"], 2002);
  // An explicit pick wins over the endless default that the three stars would give.
  EXPECT_EQ(RowOf(second[1], 1)["chosen"], "normal");
  EXPECT_EQ(second[2]["level_id"], 1001);
  EXPECT_EQ(PickOf(1), "normal");
}

TEST_F(SongRowSessionTest, TheNewAndHotTabsOfTheBuiltInListShowEachSongOnce) {
  Profile();
  const std::vector<Json> dumps = Session(Steps({script::ToMenu(), script::Press("HotSongBtnClick"), script::Wait(300),
                                                 kDump, script::Press("NewSongBtnClick"), script::Wait(300), kDump}));
  ASSERT_EQ(dumps.size(), 2u);
  for (const Json& dump : dumps) {
    SCOPED_TRACE(dump["tab"].dump());
    std::set<int> songs;
    for (const auto& row : dump["rows"]) {
      // insert() reports false in second when the id is already in the set, which is how a
      // repeated song shows.
      EXPECT_TRUE(songs.insert(row["song_id"].get<int>()).second) << "song " << row["song_id"] << " twice";
    }
  }
  EXPECT_EQ(dumps[0]["tab"], "hot");
  // With fewer than two rows the check for repeats would pass without testing anything.
  EXPECT_GE(dumps[0]["rows"].size(), 2u);
}

}  // namespace
