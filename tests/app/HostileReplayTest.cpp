// Replays are shared between players, so a replay is outside data: the files it names may be
// devices, FIFOs, huge files or files anywhere on the disk. None of them may hang the game, grow
// its memory or be read; and a replay folder that is a link leads nowhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/ChildProcess.h"
#include "gameplay/ReplayData.h"
#include "gameplay/ReplayFile.h"
#include "gameplay/ReplayLibrary.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kFixtures = std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";

class HostileReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("temposight-hostile-replay-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Records a short run whose level and lane weights lie beside its replay, as a player would
  // share them, and gives the replay's JSON.
  Json RecordedReplay() {
    for (const char* name : {"all_types.json", "pathweights.json"}) {
      std::filesystem::copy_file(kFixtures / name, dir / name);
    }
    const ChildResult played = RunChild({kGame, "--headless", "--autoplay", "--level-file",
                                         (dir / "all_types.json").string(), "--song-record",
                                         (kFixtures / "song_normal.json").string(), "--path-weights",
                                         (dir / "pathweights.json").string(), "--player", "good", "--save-replay",
                                         (dir / "run.replay").string()});
    EXPECT_EQ(played.exitCode, 0) << played.out;
    std::ifstream in(dir / "run.replay");
    return Json::parse(in, nullptr, false);
  }

  // Plays `replay` headless; a generous limit turns a hang into a failure (exit 124).
  ChildResult Play(const Json& replay, const std::string& name = "hostile.replay") {
    std::ofstream(dir / name, std::ios::trunc) << replay.dump();
    return RunChild({"timeout", "120", kGame, "--replay", (dir / name).string(), "--headless", "--data-dir",
                     (dir / "data").string()},
                    {}, true);
  }

  std::filesystem::path dir;
};

TEST_F(HostileReplayTest, FilesAReplayNamesAreReadOnlyWhenTheyAreRegularBoundedAndNearby) {
  const Json recorded = RecordedReplay();
  ASSERT_TRUE(recorded.is_object());
  const ChildResult honest = Play(recorded, "honest.replay");
  ASSERT_EQ(honest.exitCode, 0) << honest.out;
  EXPECT_NE(honest.out.find("\"score\""), std::string::npos);

  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  {
    std::ofstream((dir / "huge.json").string());
  }
  std::filesystem::resize_file(dir / "huge.json", 10ull << 30);  // sparse: costs no disk
  std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
  // A regular file far from the replay and the data folder, whose bytes are those of the level.
  const auto elsewhere = std::filesystem::temp_directory_path() / ("temposight-elsewhere-" + std::to_string(::getpid()));
  std::filesystem::create_directories(elsewhere);
  std::filesystem::copy_file(kFixtures / "all_types.json", elsewhere / "secret.json",
                             std::filesystem::copy_options::overwrite_existing);

  const struct {
    const char* field;
    std::string value;
    std::string says;
  } cases[] = {
      {"level_file", "/dev/zero", "neither in the data folder nor beside the replay"},
      {"level_file", "/dev/urandom", "neither in the data folder nor beside the replay"},
      {"level_file", (elsewhere / "secret.json").string(), "neither in the data folder nor beside the replay"},
      {"level_file", (dir / "fifo.json").string(), "is not a regular file"},
      {"level_file", (dir / "huge.json").string(), "is larger than 16777216 bytes"},
      {"level_file", (dir / "zero.json").string(), "neither in the data folder nor beside the replay"},
      {"path_weights", "/dev/zero", "neither in the data folder nor beside the replay"},
      {"path_weights", (dir / "fifo.json").string(), "is not a regular file"},
      {"path_weights", (dir / "huge.json").string(), "is larger than 1048576 bytes"},
      {"path_weights", "/nowhere/other-weights.json", "not on this device"},
  };
  for (const auto& c : cases) {
    Json hostile = recorded;
    hostile[c.field] = c.value;
    // A level the catalogue does not have, so no catalogue file stands in for a refused one.
    hostile["level_id"] = 987654;
    const ChildResult r = Play(hostile);
    EXPECT_EQ(r.exitCode, 2) << c.field << " " << c.value << ": " << r.out;
    EXPECT_NE(r.out.find("replay refused: "), std::string::npos) << c.value << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.value << ": " << r.out;
    EXPECT_EQ(r.out.find("\"score\""), std::string::npos) << "nothing was played: " << c.value;
  }
  // The same file name beside the replay is what a shared pair of files plays from, even when a
  // file of that name exists where the author had it.
  std::ofstream(elsewhere / "all_types.json") << "[]";
  Json moved = recorded;
  moved["level_file"] = (elsewhere / "all_types.json").string();
  moved["path_weights"] = (elsewhere / "pathweights.json").string();
  const ChildResult besides = Play(moved);
  EXPECT_EQ(besides.exitCode, 0) << besides.out;
  EXPECT_EQ(besides.out.substr(besides.out.find('{')), honest.out.substr(honest.out.find('{')));

  // The replay itself as a FIFO.
  ASSERT_EQ(::mkfifo((dir / "fifo.replay").c_str(), 0600), 0);
  const ChildResult fifo = RunChild({"timeout", "120", kGame, "--replay", (dir / "fifo.replay").string(),
                                     "--headless"}, {}, true);
  EXPECT_EQ(fifo.exitCode, 2) << fifo.out;
  EXPECT_NE(fifo.out.find("is not a regular file"), std::string::npos) << fifo.out;
  std::filesystem::remove_all(elsewhere);
}

// The replay folder planted as a link to another folder: no replay is written there and none of
// that folder's files, even those named like replays, is removed.
TEST_F(HostileReplayTest, AReplayFolderThatIsALinkOutOfTheDataFolderIsNeitherWrittenNorPruned) {
  const auto other = dir / "someone-elses";
  std::filesystem::create_directories(other);
  for (int i = 1; i <= ReplayLibrary::kKeptRuns + 11; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "run-%06d.replay", i);
    std::ofstream(other / name) << "their file " << i;
  }
  const auto before = std::distance(std::filesystem::directory_iterator(other), {});
  std::filesystem::create_directory_symlink(other, ReplayLibrary::Folder(dir / "data"));

  ReplayData replay;
  replay.version = "test";
  EXPECT_FALSE(ReplayLibrary::Add(dir / "data", replay));
  ReplayLibrary::Prune(dir / "data");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), {}), before);
  std::ifstream first(other / "run-000001.replay");
  std::string text((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "their file 1");

  // A link that stays inside the data folder is the player's own arrangement and works.
  std::filesystem::remove(ReplayLibrary::Folder(dir / "data"));
  std::filesystem::create_directories(dir / "data" / "kept");
  std::filesystem::create_directory_symlink(dir / "data" / "kept", ReplayLibrary::Folder(dir / "data"));
  const auto added = ReplayLibrary::Add(dir / "data", replay);
  ASSERT_TRUE(added);
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "kept" / added->filename()));
}

}  // namespace
