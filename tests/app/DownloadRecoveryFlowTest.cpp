#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "pack/ServedPack.h"
#include "player/PlayerLocalData.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const fs::path kPack = fs::path(TEMPOSIGHT_BINARY_DIR) / "content-server";
// A song of the served list whose music and levels are not built in.
const std::string kServerSong = "Velvetwire";
constexpr int kServerLevel = 1007;

// Sessions of the game binary on the data directory of a player past the first level, whose
// downloaded files went bad.
class DownloadRecoveryFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-recovery");
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Data(const std::string& rel) const { return dir / "data" / rel; }
  void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The served song list, as if fetched at an earlier start (its fingerprint is the served one).
  void HoldServedList() {
    fs::create_directories(Data("GameData"));
    fs::copy_file(kPack / "music/conf/SongList_v2.json", Data("GameData/SongList_v2.json"),
                  fs::copy_options::overwrite_existing);
  }

  std::vector<Json> Start(const std::string& contentUrl, const Json& steps) {
    std::ofstream(dir / "script.json") << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", (dir / "script.json").string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", contentUrl});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ScriptDumps(r.out);
  }

  static int RowOf(const Json& dump, const std::string& song) {
    for (const auto& r : dump["rows"]) {
      if (r["name"] == song) return r["row"];
    }
    return -1;
  }

  fs::path dir;
};

// A junk music file of a downloadable song is on the device: the first try names it and
// deletes it, the disc and the loading text stop; Retry fetches it again and the run starts.
TEST_F(DownloadRecoveryFlowTest, RetryReplacesAJunkMusicFileAndTheRunStarts) {
  ServedPack served(kPack);
  ASSERT_GT(served.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(served.port());
  HoldServedList();
  fs::create_directories(Data("Level"));
  fs::copy_file(kPack / "music/level" / (kServerSong + "-normal.json"), Data("Level/" + kServerSong + "-normal.json"));
  Write(Data(kServerSong + ".mp3"), std::string(50000, 'j'));

  const auto menu = Start(url, script::Steps({script::ToMenu(), Json::array({script::Dump()})}));
  ASSERT_EQ(menu.size(), 1u);
  const int row = RowOf(menu[0], kServerSong);
  ASSERT_GE(row, 0) << menu[0]["rows"].dump();

  const auto dumps = Start(url, script::Steps({script::ToMenu(),
                                               Json::array({{{"press", "BtnPlayClick"}, {"row", row}},
                                                            script::WaitFor("DOWNLOAD"), script::Wait(2500),
                                                            script::Dump(), script::Wait(1000), script::Dump(),
                                                            script::Press("Redownload"), script::Wait(6000),
                                                            script::Dump()})}));
  ASSERT_EQ(dumps.size(), 3u);
  const Json& failed = dumps[0]["download"];
  ASSERT_TRUE(failed.is_object()) << dumps[0].dump();
  EXPECT_TRUE(failed["failed"].get<bool>());
  const std::string tip = failed["tip"];
  EXPECT_NE(tip.find(kServerSong + ".mp3"), std::string::npos) << tip;
  EXPECT_EQ(tip.find("network"), std::string::npos) << "the network is not blamed: " << tip;
  EXPECT_TRUE(failed["loading"].is_null()) << "no \"Loading.\" beside the failure";
  EXPECT_EQ(dumps[1]["download"]["disc_angle"], failed["disc_angle"]) << "the disc stands still";
  EXPECT_TRUE(dumps[1]["download"]["loading"].is_null());

  // After Retry: the music was fetched again, and the run of the level is set up.
  EXPECT_EQ(dumps[2]["level_id"], kServerLevel) << dumps[2].dump();
  EXPECT_TRUE(dumps[2]["download"].is_null());
  EXPECT_EQ(fs::file_size(Data(kServerSong + ".mp3")), fs::file_size(kPack / "music/mp3" / (kServerSong + ".mp3")));
}

// A damaged downloaded song list: the menu offers the built-in songs this very session (not an
// empty list), and the damaged file is gone so the next start is clean.
TEST_F(DownloadRecoveryFlowTest, ADamagedDownloadedListLeavesTheBuiltInSongsInTheMenu) {
  Write(Data("GameData/SongList_v2.json"), "damaged, not an envelope");
  const auto dumps = Start("http://127.0.0.1:9", script::Steps({script::ToMenu(), Json::array({script::Dump()})}));
  ASSERT_EQ(dumps.size(), 1u);
  const Json& rows = dumps[0]["rows"];
  ASSERT_FALSE(rows.empty()) << "the built-in list is used";
  for (const auto& r : rows) EXPECT_TRUE(r["downloaded"].get<bool>()) << r.dump() << ": only built-in songs";
  EXPECT_GE(RowOf(dumps[0], "Windfall"), 0);
  EXPECT_FALSE(fs::exists(Data("GameData/SongList_v2.json")));
}

// A hostile list announced with its true fingerprint: 100,000 records. Refused by its size at
// once, deleted at this first refusal, and the built-in list serves; the refetch never lands it
// again (the download stops at the list's limit).
TEST_F(DownloadRecoveryFlowTest, AnOversizedListWithATrueFingerprintIsRefusedAndTheBuiltInListServes) {
  const fs::path root = dir / "server";
  fs::copy(kPack, root, fs::copy_options::recursive);
  // The bytes need not decrypt: the size alone refuses them.
  const std::string hostile(27u << 20, 'A');
  Write(root / "music/conf/SongList_v2.json", hostile);
  Json version = Json::parse(std::ifstream(root / "music/conf/version_v2.json"));
  const ChildResult md5 = RunChild({"md5sum", (root / "music/conf/SongList_v2.json").string()});
  ASSERT_EQ(md5.exitCode, 0);
  version["md5"] = md5.out.substr(0, 32);
  Write(root / "music/conf/version_v2.json", version.dump());
  Write(Data("GameData/SongList_v2.json"), hostile);
  ServedPack served(root);
  ASSERT_GT(served.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(served.port());

  const auto dumps =
      Start(url, script::Steps({script::ToMenu(), Json::array({script::Dump(), script::Wait(3000), script::Dump()})}));
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_GE(RowOf(dumps[0], "Windfall"), 0) << dumps[0]["rows"].dump();
  EXPECT_EQ(RowOf(dumps[0], kServerSong), -1) << "the built-in list, not the served one";
  EXPECT_FALSE(fs::exists(Data("GameData/SongList_v2.json")));
  EXPECT_FALSE(fs::exists(Data("GameData/SongList_v2.json.new")));
  const std::string log = [&] {
    std::ifstream in(Data("temposight.log"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  EXPECT_NE(log.find("more than the 4194304 it may have"), std::string::npos) << "a clear refusal in the log";
}

// A data directory named by a relative path holds the same downloaded list and levels.
TEST_F(DownloadRecoveryFlowTest, ARelativeDataDirectoryReadsTheDownloadedList) {
  HoldServedList();
  fs::create_directories(Data("Level"));
  fs::copy_file(kPack / "music/level" / (kServerSong + "-normal.json"), Data("Level/" + kServerSong + "-normal.json"));
  const std::string cmd = "cd '" + dir.string() + "' && ALSOFT_DRIVERS=null '" + kGame + "' --headless --autoplay --level-id " +
                          std::to_string(kServerLevel) + " --data-dir data > out.json 2> err.txt";
  const int status = std::system(cmd.c_str());
  std::ifstream err(dir / "err.txt");
  const std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << errors;
  EXPECT_EQ(errors.find("outside the data directory"), std::string::npos) << errors;
  const Json result = Json::parse(std::ifstream(dir / "out.json"));
  EXPECT_EQ(result["level_id"], kServerLevel);
  EXPECT_TRUE(fs::exists(Data("GameData/SongList_v2.json"))) << "the list was read, not refused and deleted";
}

}  // namespace
