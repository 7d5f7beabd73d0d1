/*
 * Records autoplay runs without a display, replays the recordings and checks that the results
 * agree; it also checks which recordings and which replay texts are refused. RunOf builds the
 * options of a run, Record plays them and passes the recording through its stored text, and Replay
 * feeds that recording back to LevelDriver. Results are compared as dumped JSON where the whole
 * outcome must match, and by single fields where the frame rate differs. The levels come from a
 * list that is filled once and shared by the tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "content/CatalogueLevel.h"
#include "engine/app/Engine.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"
#include "gameplay/ReplayFile.h"
#include "player/PlaySettings.h"

namespace {

// Recording, replaying and the PlayableLevel check must all use this one version, since a
// recording from another version is refused.
constexpr const char* kVersion = "test-version";

struct Level {
  int id = 0;
  std::filesystem::path levelFile;
  std::filesystem::path songRecord;
};

// The built-in catalogue: six songs at four difficulties each.
const std::vector<Level>& BuiltInLevels() {
  // Filled on the first call and kept until the program ends, so the returned reference stays
  // valid and later tests skip the lookup.
  static std::vector<CatalogueLevel> held;
  static std::vector<Level> levels;
  if (!levels.empty()) return levels;
  for (int difficulty = 1; difficulty <= 4; ++difficulty) {
    for (int song = 1; song <= 6; ++song) {
      // Difficulty 3, song 2 gives 3002. With all levels found, index 0 of the list is 1001 and
      // index 7 is 2002; tests below pick levels by these positions.
      const int id = difficulty * 1000 + song;
      std::string error;
      std::optional<CatalogueLevel> found = CatalogueLevel::Find(id, {}, error);
      if (!found) {
        // An ASSERT macro cannot be used in a function that returns a value. The failure is noted
        // and the loop goes on, which leaves the list shorter and moves later levels to lower
        // positions.
        ADD_FAILURE() << "built-in level " << id << ": " << error;
        continue;
      }
      // The paths are copied before the catalogue entry is moved into held; after the move they
      // could no longer be relied on.
      levels.push_back({id, found->levelFile, found->songRecordFile});
      held.push_back(std::move(*found));
    }
  }
  return levels;
}

LevelDriver::Options RunOf(const Level& level, const std::string& player, int fps) {
  LevelDriver::Options o;
  o.levelFile = level.levelFile;
  o.songRecord = level.songRecord;
  o.player = player;
  o.fps = fps;
  o.seed = 11;
  // One loop past the first pass keeps the endless levels short.
  o.maxLoops = 1;
  o.version = kVersion;
  return o;
}

// Plays `options` recorded; the recording comes back through the text it is stored as.
nlohmann::ordered_json Record(LevelDriver::Options options, ReplayData& replay) {
  // Options come in by value, so pointing recordInto at this local does not reach the caller's
  // copy.
  ReplayData recorded;
  options.recordInto = &recorded;
  std::string error;
  auto result = LevelDriver::PlayHeadless(options, error);
  EXPECT_TRUE(result) << error;
  // Reading the recording back from text means that a field lost or rounded in storage shows up in
  // the replay tests too. If reading fails, the caller's replay is left as it was.
  std::optional<ReplayData> read = ReplayData::FromText(recorded.ToText(), error);
  EXPECT_TRUE(read) << error;
  if (read) replay = std::move(*read);
  return result.value_or(nlohmann::ordered_json::object());
}

// Plays a recording on the given level file. The seed, player and loop limit come from the
// recording, but the frame rate is the caller's choice, so that a run can be replayed at another
// rate. The driver is given only a pointer to the recording, which must live until the run is
// over.
nlohmann::ordered_json Replay(const ReplayData& replay, const std::filesystem::path& levelFile, int fps) {
  LevelDriver::Options o;
  o.levelFile = levelFile;
  o.fps = fps;
  o.seed = replay.seed;
  o.player = replay.player;
  o.maxLoops = replay.maxLoops;
  o.replay = &replay;
  o.version = kVersion;
  std::string error;
  auto result = LevelDriver::PlayHeadless(o, error);
  EXPECT_TRUE(result) << error;
  return result.value_or(nlohmann::ordered_json::object());
}

TEST(ReplayTest, EveryBuiltInLevelReplaysToTheSameResult) {
  const char* players[] = {"perfect", "good", "sloppy"};
  int index = 0;
  int revived = 0;
  ASSERT_EQ(BuiltInLevels().size(), 24u);
  for (const Level& level : BuiltInLevels()) {
    // Six songs per difficulty and three players mean that a song keeps its player at all
    // difficulties: songs 1 and 4 get perfect, 2 and 5 good, 3 and 6 sloppy.
    const std::string player = players[index++ % 3];
    ReplayData replay;
    const auto played = Record(RunOf(level, player, 60), replay);
    ASSERT_FALSE(replay.events.empty()) << level.id;
    EXPECT_EQ(replay.levelId, level.id);
    EXPECT_EQ(replay.result.dump(), played.dump()) << "the recording carries its result";
    const auto replayed = Replay(replay, level.levelFile, replay.fps);
    EXPECT_EQ(replayed.dump(), played.dump()) << level.id << " " << player;
    // Counted over all levels together, because a single run need not contain a revive.
    for (const ReplayEvent& e : replay.events) revived += e.kind == ReplayEvent::Kind::Revive ? 1 : 0;
  }
  EXPECT_GT(revived, 0) << "some runs ran out of hit points and answered the revive offer";
}

TEST(ReplayTest, AnotherFrameRateJudgesTheRecordedRunAlike) {
  for (const char* player : {"perfect", "good"}) {
    for (const Level& level : {BuiltInLevels()[0], BuiltInLevels()[7]}) {
      ReplayData replay;
      const auto played = Record(RunOf(level, player, 60), replay);
      // Without a perfect in the recorded run, equal counts could just be two runs in which
      // nothing was hit.
      ASSERT_GT(played["perfect"].template get<int>(), 0) << level.id;
      for (int fps : {30, 144}) {
        const auto replayed = Replay(replay, level.levelFile, fps);
        // The result names the frame rate it was played at, so whole dumps would differ here; only
        // the judgement counts and the outcome are compared.
        EXPECT_EQ(replayed["fps"], fps);
        EXPECT_EQ(replayed["perfect"], played["perfect"]) << level.id << " " << player << " at " << fps;
        EXPECT_EQ(replayed["cool"], played["cool"]) << level.id << " " << player << " at " << fps;
        EXPECT_EQ(replayed["miss"], played["miss"]) << level.id << " " << player << " at " << fps;
        EXPECT_EQ(replayed["won"], played["won"]) << level.id << " " << player << " at " << fps;
      }
    }
  }
}

TEST(ReplayTest, TheRecordingDrivesTheRunNotTheAutoplayPlayer) {
  const Level& level = BuiltInLevels()[0];
  ReplayData replay;
  const auto played = Record(RunOf(level, "good", 60), replay);
  // Every aiming step moved the other way: the same run cannot come out.
  for (ReplayEvent& e : replay.events) {
    // Only the aiming is mirrored, so a step of 5 becomes -5 while the Begin input still starts
    // the run. The options still name the good player, so if that player were aiming, the result
    // would not change.
    if (e.kind == ReplayEvent::Kind::Drag) e.x = -e.x;
  }
  const auto mirrored = Replay(replay, level.levelFile, 60);
  EXPECT_NE(mirrored["perfect"], played["perfect"]) << mirrored.dump();
  // Without its inputs nobody starts the run.
  replay.events.clear();
  const auto idle = Replay(replay, level.levelFile, 60);
  EXPECT_EQ(idle["ended_by"], "frame_limit") << idle.dump();
  EXPECT_EQ(idle["perfect"], 0);
}

TEST(ReplayTest, TheRunsOwnOffsetsJudgeItsReplay) {
  const Level& level = BuiltInLevels()[0];
  const auto dir = std::filesystem::temp_directory_path() / ("temposight-replay-offsets-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // A player whose output is 150 ms late, who also likes the notes drawn 40 ms ahead.
    engine::Engine profile({dir, 1});
    PlaySettings::SetAudioOffsetMs(150);
    PlaySettings::SetVisualOffsetMs(40);
  }
  LevelDriver::Options run = RunOf(level, "good", 60);
  run.dataDir = dir;
  ReplayData replay;
  const auto played = Record(run, replay);
  // Removed before the replay, which therefore has to take the offsets from the recording.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(replay.audioOffsetMs, 150);
  EXPECT_EQ(replay.visualOffsetMs, 40);
  // Replayed on a profile without offsets.
  const auto replayed = Replay(replay, level.levelFile, 60);
  EXPECT_EQ(replayed.dump(), played.dump());
  // Only the audio offset is changed and the visual one stays at 40, so the difference in the
  // result comes from the audio offset alone.
  replay.audioOffsetMs = 0;
  const auto unshifted = Replay(replay, level.levelFile, 60);
  EXPECT_NE(unshifted.dump(), played.dump()) << "the offset changes the judgement";
}

class ReplayCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    // SetUp still clears it first, as an earlier process may have had the same id.
    dir = std::filesystem::temp_directory_path() / ("temposight-replay-check-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(ReplayCheckTest, AChangedLevelOrAnotherVersionIsRefused) {
  Level level = BuiltInLevels()[0];
  // The test alters and deletes its level file, so it works on a copy and leaves the built-in one
  // untouched.
  std::filesystem::copy_file(level.levelFile, dir / "level.txt");
  level.levelFile = dir / "level.txt";
  ReplayData replay;
  Record(RunOf(level, "perfect", 60), replay);
  std::string error;
  ASSERT_EQ(ReplayFile::PlayableLevel(replay, kVersion, dir, dir / "run.replay", error), level.levelFile) << error;

  EXPECT_FALSE(ReplayFile::PlayableLevel(replay, "another-version", dir, dir / "run.replay", error));
  EXPECT_NE(error.find("version " + std::string(kVersion)), std::string::npos) << error;

  // A single space at the end is enough, even though it would mean nothing to a JSON reader: the
  // check goes by the file's bytes.
  std::ofstream(level.levelFile, std::ios::app) << " ";
  error.clear();
  EXPECT_FALSE(ReplayFile::PlayableLevel(replay, kVersion, dir, dir / "run.replay", error)) << "one byte more is another level";
  EXPECT_NE(error.find("has changed"), std::string::npos) << error;

  // A file gone from where the run read it is looked for in the catalogue, by its level.
  std::filesystem::remove(level.levelFile);
  error.clear();
  // The copy started out with the same bytes as the built-in level, so the catalogue's file still
  // fits the recording.
  const auto fromCatalogue = ReplayFile::PlayableLevel(replay, kVersion, dir / "data", dir / "run.replay", error);
  ASSERT_TRUE(fromCatalogue) << error;
  EXPECT_EQ(*fromCatalogue, BuiltInLevels()[0].levelFile);
}

TEST(ReplayDataTest, TextKeepsEveryField) {
  ReplayData d;
  d.version = "1.2.3";
  d.levelId = 2004;
  d.levelHash = "0123456789abcdef0123456789abcdef";
  d.levelFile = "/tmp/level.txt";
  d.songRecord = nlohmann::ordered_json::array({"2004", "Song", 3, ""});
  // The largest 64-bit value; stored as a double it would be rounded and come back different.
  d.seed = 18446744073709551615ull;
  d.fps = 144;
  d.player = "good";
  d.maxLoops = 7;
  d.firstPlay = true;
  d.sensitivity = 0.3f;
  d.random = {1, 18446744073709551614ull, 3, 4};
  d.score = 12345;
  d.won = true;
  d.events = {{ReplayEvent::Kind::Begin, 0, 0, 516677, false, 16.0f},
              {ReplayEvent::Kind::Drag, 0, 650, 0, false, -57.600006103515625f},
              {ReplayEvent::Kind::Revive, 1, 20, 1000000, true, 1.0f},
              {ReplayEvent::Kind::Pause, 1, 40, 0, false, 0.0f},
              {ReplayEvent::Kind::Sensitivity, 1, 40, 5, false, 0.75f}};
  std::string error;
  const auto back = ReplayData::FromText(d.ToText(), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->ToText(), d.ToText());
  // Equal texts alone would not reveal a field that ToText leaves out, so the fields from here on
  // are also compared directly.
  EXPECT_EQ(back->events, d.events);
  EXPECT_EQ(back->seed, d.seed);
  EXPECT_EQ(back->random, d.random);
  EXPECT_EQ(back->sensitivity, d.sensitivity);
}

TEST(ReplayDataTest, DamagedTextIsRefusedWithAReason) {
  ReplayData d;
  d.version = "1";
  d.levelHash = "0123456789abcdef0123456789abcdef";
  d.random = {1, 2, 3, 4};
  d.events = {{ReplayEvent::Kind::Begin, 0, 0, 10, false, 1.0f}, {ReplayEvent::Kind::Drag, 0, 5, 0, false, 2.0f}};
  const std::string good = d.ToText();
  std::string error;
  // The unchanged text must be accepted first, or the refusals below could have some other cause
  // than the damage.
  ASSERT_TRUE(ReplayData::FromText(good, error)) << error;
  // Replaces the first match in a fresh copy of the good text. A pattern that is not found fails
  // the test, so a change in the format or in a default such as "fps":60 cannot quietly turn a
  // case into good text.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    const char* why;
    std::string text;
  };
  // In the case out of order, both inputs end up at 0,0 and their fourth number falls from 10 to
  // 0; in the test above it rises from 0 to 5 at the same place and is accepted. The deep nest has
  // matching brackets, so it is valid JSON and must be refused for another reason.
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "replay"},
      {"cut short", good.substr(0, good.size() / 2)},
      {"an array", "[1,2,3]"},
      {"another format", with("\"format\":1", "\"format\":2")},
      {"no version", with("\"version\":\"1\",", "")},
      {"a version number", with("\"version\":\"1\"", "\"version\":1")},
      {"a bad digest", with("0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdeZ")},
      {"a zero frame rate", with("\"fps\":60", "\"fps\":0")},
      {"a huge frame rate", with("\"fps\":60", "\"fps\":1e9")},
      {"a negative level", with("\"level_id\":0", "\"level_id\":-5")},
      {"an all-zero generator", with("[1,2,3,4]", "[0,0,0,0]")},
      {"a short generator", with("[1,2,3,4]", "[1,2,3]")},
      {"an unknown input", with("[[0,0,0,10,0,1.0]", "[[42,0,0,10,0,1.0]")},
      {"inputs out of order", with("[1,0,5,0,0,2.0]", "[1,0,0,0,0,2.0]")},
      {"a negative wait", with("[0,0,0,10,0,1.0]", "[0,0,0,-10,0,1.0]")},
      {"an input of text", with("[0,0,0,10,0,1.0]", "[0,0,0,10,0,\"x\"]")},
      {"an input too long", with("[0,0,0,10,0,1.0]", "[0,0,0,10,0,1.0,7]")},
      {"a song that is not a record", with("\"song\":[]", "\"song\":{\"a\":{\"b\":1}}")},
      {"a deep nest", with("\"result\":null", "\"result\":" + std::string(5000, '[') + std::string(5000, ']'))},
  };
  for (const Case& c : cases) {
    // Cleared so that the reason left by the previous case cannot satisfy the check below.
    error.clear();
    EXPECT_FALSE(ReplayData::FromText(c.text, error)) << c.why;
    EXPECT_NE(error.find("damaged replay file"), std::string::npos) << c.why << ": " << error;
  }
}

}  // namespace
