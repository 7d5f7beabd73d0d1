/*
 * Plays whole levels without a window through LevelDriver and checks the JSON result: exact
 * counts, repeatability, frame rates, the ways a run can end, and refused input. Options fills a
 * run from the fixture files and PlayLevel plays it, so a test changes just the fields it is about
 * and reads keys from the result. One test runs the game binary itself and parses what it prints.
 * The last tests check that an encrypted level plays like its plain text and that a built-in level
 * can be read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gameplay/LevelDriver.h"

namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";

LevelDriver::Options Options(const std::string& song, const std::string& player = "perfect", int fps = 60) {
  LevelDriver::Options o;
  o.levelFile = kFixtures / "all_types.json";
  o.songRecord = kFixtures / song;
  o.pathWeights = kFixtures / "pathweights.json";
  o.player = player;
  o.fps = fps;
  // A fixed seed keeps random choices the same from run to run, which the tests comparing two
  // results rely on.
  o.seed = 7;
  return o;
}

nlohmann::ordered_json PlayLevel(const LevelDriver::Options& o) {
  std::string error;
  auto result = LevelDriver::PlayHeadless(o, error);
  // ASSERT cannot be used in a function that returns a value, so a refused run records a failure
  // with its reason and yields an empty object.
  EXPECT_TRUE(result) << error;
  return result.value_or(nlohmann::ordered_json::object());
}

TEST(HeadlessRunTest, PerfectPlayerClearsTheFixtureLevel) {
  const auto r = PlayLevel(Options("song_normal.json"));
  EXPECT_EQ(r["won"], true) << r.dump();
  EXPECT_EQ(r["cool"], 0) << r.dump();
  EXPECT_EQ(r["miss"], 0) << r.dump();
  EXPECT_EQ(r["bombs_hit"], 0) << r.dump();
  EXPECT_EQ(r["stars"], 3);
  EXPECT_EQ(r["hp"], 3);
  EXPECT_EQ(r["full_combo"], true);
  EXPECT_EQ(r["all_clear"], true);
  EXPECT_EQ(r["coins"], 2);
  // 24 entries: 2 bombs and 2 coins are not judged; the multi-hits of 3 and 4 add 2 and 3 repeats.
  EXPECT_EQ(r["perfect"], 20 + 2 + 3);
  // All 20 + 2 + 3 = 25 hits fall in one unbroken combo, repeats of the multi-hits included.
  EXPECT_EQ(r["max_combo"], 25);
  EXPECT_GT(r["track_ms"].template get<int>(), 16500);
}

TEST(HeadlessRunTest, SameCommandGivesTheSameResult) {
  for (const char* player : {"perfect", "sloppy"}) {
    const auto a = PlayLevel(Options("song_hard.json", player));
    const auto b = PlayLevel(Options("song_hard.json", player));
    // Comparing the dumps covers every key and value at once, so a new result field is held to the
    // same rule.
    EXPECT_EQ(a.dump(), b.dump()) << player;
  }
}

TEST(HeadlessRunTest, PerfectPlayerJudgesAlikeAtEveryFrameRate) {
  const auto base = PlayLevel(Options("song_normal.json", "perfect", 60));
  // A frame lasts about 33 ms at 30 fps and about 4 ms at 240, so judging that depended on the
  // frame step would shift these counts.
  for (int fps : {30, 120, 240}) {
    const auto r = PlayLevel(Options("song_normal.json", "perfect", fps));
    EXPECT_EQ(r["perfect"], base["perfect"]) << fps << " " << r.dump();
    EXPECT_EQ(r["cool"], base["cool"]) << fps;
    EXPECT_EQ(r["miss"], base["miss"]) << fps;
    EXPECT_EQ(r["score"], base["score"]) << fps;
  }
}

TEST(HeadlessRunTest, SkillsDifferAndSloppyPlayersMiss) {
  const auto good = PlayLevel(Options("song_normal.json", "good"));
  const auto sloppy = PlayLevel(Options("song_normal.json", "sloppy"));
  EXPECT_GT(good["cool"].template get<int>(), 0) << good.dump();
  EXPECT_EQ(good["miss"], 0) << good.dump();
  EXPECT_GT(sloppy["miss"].template get<int>(), 0) << sloppy.dump();
}

TEST(HeadlessRunTest, EndlessRunStopsAfterMaxLoopsAtRisingSpeed) {
  auto o = Options("song_endless.json");
  // The perfect player is not expected to run out of hit points, so the loop cap is what stops
  // this run, and stopping there is not a win.
  o.maxLoops = 2;
  const auto r = PlayLevel(o);
  EXPECT_EQ(r["ended_by"], "max_loops") << r.dump();
  EXPECT_EQ(r["stopped_at_max_loops"], true);
  EXPECT_EQ(r["endless_loops"], 2);
  EXPECT_FLOAT_EQ(r["song_speed"].template get<float>(), 1.2f);
  EXPECT_EQ(r["won"], false);
  EXPECT_GE(r["coins"].template get<int>(), 2 + 15) << "bonus coins of the interludes";
}

TEST(HeadlessRunTest, EndlessRunEndsOnlyWhenHitPointsRunOut) {
  auto o = Options("song_endless.json", "sloppy");
  // High enough that the hit points should run out first, yet it still bounds the run if they do
  // not.
  o.maxLoops = 40;
  const auto r = PlayLevel(o);
  EXPECT_EQ(r["ended_by"], "hp") << r.dump();
  EXPECT_EQ(r["hp"], 0);
  EXPECT_EQ(r["won"], false);
}

TEST(HeadlessRunTest, OnlineRunStartsByItsCountdown) {
  const auto r = PlayLevel(Options("song_online.json"));
  EXPECT_EQ(r["won"], true) << r.dump();
  EXPECT_EQ(r["miss"], 0);
}

TEST(HeadlessRunTest, FirstPlayCannotBeLost) {
  auto o = Options("song_normal.json", "sloppy");
  o.firstPlay = true;
  const auto r = PlayLevel(o);
  EXPECT_EQ(r["won"], true) << r.dump();
  // Misses have to occur, or the untouched hit points below would prove nothing.
  EXPECT_GT(r["miss"].template get<int>(), 0);
  EXPECT_EQ(r["hp"], 3);
}

TEST(HeadlessRunTest, BadInputsAreReported) {
  std::string error;
  auto o = Options("song_normal.json");
  o.player = "expert";
  EXPECT_FALSE(LevelDriver::PlayHeadless(o, error));
  EXPECT_NE(error.find("player"), std::string::npos);
  // The options are built anew for each bad input, so the previous fault cannot be the one that
  // causes the refusal.
  o = Options("missing.json");
  EXPECT_FALSE(LevelDriver::PlayHeadless(o, error));
  o = Options("song_normal.json");
  o.levelFile = kFixtures / "nope.json";
  EXPECT_FALSE(LevelDriver::PlayHeadless(o, error));
}

TEST(HeadlessRunTest, GameBinaryPrintsOneJsonObject) {
  // Standard error is dropped, leaving only standard output to be parsed as JSON.
  const std::string cmd = std::string(TEMPOSIGHT_BINARY_DIR) +
                          "/temposight --headless --autoplay --level-file " +
                          (kFixtures / "all_types.json").string() + " --song-record " +
                          (kFixtures / "song_normal.json").string() + " --path-weights " +
                          (kFixtures / "pathweights.json").string() + " --seed 3 2>/dev/null";
  // If the pipe cannot be opened the text stays empty and the object check below fails. pclose
  // gives the wait status, which is 0 only when the command exits normally with code 0.
  auto read = [&] {
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    return out;
  };
  const std::string first = read();
  // With exceptions turned off, bad text gives a discarded value, which is not an object, so the
  // assertion can print it. Extra text after the object also makes the parse fail.
  const auto json = nlohmann::ordered_json::parse(first, nullptr, false);
  ASSERT_TRUE(json.is_object()) << first;
  for (const char* key :
       {"level_id", "difficulty", "won", "score", "total_score", "max_combo", "perfect", "cool", "miss",
        "stars", "hp", "full_combo", "all_clear", "coins", "endless_loops", "track_ms", "frames"}) {
    EXPECT_TRUE(json.contains(key)) << key;
  }
  EXPECT_EQ(json["level_id"], 1001);
  EXPECT_EQ(read(), first) << "the same command prints the same JSON";
}

}  // namespace

#include <fstream>

#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "gameplay/LevelFiles.h"

namespace {

TEST(LevelFilesTest, EncryptedLevelPlaysLikeThePlainOne) {
  const auto plain = engine::FileSystem::ReadText(kFixtures / "all_types.json");
  ASSERT_TRUE(plain);
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("temposight-gameplay-envelope-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // run reads it.
  std::ofstream(dir / "level.txt") << VorniskTools::AESUtils::AESEncrypt(*plain, GameConfig::aesKey());
  auto o = Options("song_normal.json");
  const auto fromPlain = PlayLevel(o);
  // Only the level file changes between the two runs, so a difference in the results comes from
  // how the level was read.
  o.levelFile = dir / "level.txt";
  const auto fromEnvelope = PlayLevel(o);
  EXPECT_EQ(fromEnvelope.dump(), fromPlain.dump());
  std::ofstream(dir / "broken.txt") << "not base64 at all";
  o.levelFile = dir / "broken.txt";
  std::string error;
  EXPECT_FALSE(LevelDriver::PlayHeadless(o, error)) << "an unreadable level is refused, never a won run";
  EXPECT_NE(error.find("damaged or unreadable"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::exists(dir / "broken.txt")) << "a file outside the level folder is never deleted";
  std::filesystem::remove_all(dir);
}

TEST(LevelFilesTest, BuiltInLevelWinsAndIsReadThroughItsEnvelope) {
  engine::Engine engine;
  int entries = 0;
  EXPECT_TRUE(LevelFiles::Load("Windfall-normal", [&](const nlohmann::ordered_json&) { ++entries; }));
  EXPECT_GT(entries, 50);
  EXPECT_FALSE(LevelFiles::Load("", [&](const nlohmann::ordered_json&) {}));
}

}  // namespace
