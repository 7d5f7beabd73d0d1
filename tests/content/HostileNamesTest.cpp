// Names from downloaded lists and server answers that try to leave their folder: "../", absolute
// paths, NUL, 4 KB names, a symbolic link planted in the data directory. Nothing is read, written
// or deleted outside, and the game goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ContentFixture.h"
#include "content/DataManager.h"
#include "content/FileTool.h"
#include "content/JsonText.h"
#include "content/SongData.h"

namespace {

namespace fs = std::filesystem;

class HostileNamesTest : public ContentFixture {};

TEST_F(HostileNamesTest, SongNamesThatLeaveTheirFolderNameNoFile) {
  const std::string cases[] = {"../escape", "../../etc/passwd", "/etc/passwd", "a/b", "a\\b", "..", ".",
                               std::string("nul\0name", 8), std::string(4096, 'n'), ""};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name.substr(0, 40));
    SongData song;
    song.SongName = name;
    song.Difficulty = "normal";
    EXPECT_EQ(song.LevelFileName(), "");
    EXPECT_EQ(song.MusicFilePath(), "");
    EXPECT_EQ(song.MusicResourcePath(), "");
  }
  SongData plain;
  plain.SongName = "Windfall";
  plain.Difficulty = "hard";
  EXPECT_EQ(plain.LevelFileName(), "Windfall-hard");
}

TEST_F(HostileNamesTest, AHostileRecordInADownloadedListLeavesTheOthersPlayable) {
  nlohmann::json list = nlohmann::json::array();
  for (const SongRecord& r : {SongRecord{}, SongRecord{"1002", "../../outside"}}) list.push_back(r.Values());
  std::vector<SongDataPtr> songs;
  const fs::path file = dataDir() / "list.json";
  WriteFile(file, Encrypt(list.dump()));
  EXPECT_TRUE(DataManager::LoadConfigDataFromPath(file.string(), [&](const DataManager::Record& r) {
    songs.push_back(std::make_shared<SongData>(r));
  }));
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[1]->LevelFileName(), "") << "the hostile level names no file";
  EXPECT_NE(songs[0]->LevelFileName(), "");
}

TEST_F(HostileNamesTest, ASymlinkPlantedInTheDataFolderLeadsNowhere) {
  const fs::path outside = dataDir().parent_path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "victim.json") << "precious";
  fs::create_directory_symlink(outside, dataDir() / "Level");

  // Reading a damaged "download" through the link would delete the file it leads to.
  bool handed = false;
  EXPECT_FALSE(DataManager::LoadConfigDataFromPath((dataDir() / "Level/victim.json").string(),
                                                   [&](const DataManager::Record&) { handed = true; }));
  EXPECT_FALSE(handed);
  EXPECT_TRUE(fs::exists(outside / "victim.json")) << "nothing outside is deleted";

  // A download into the linked folder is refused before any traffic.
  int completed = 0;
  bool result = true;
  VorniskTools::FileTool::DownLoadFile("http://127.0.0.1:9/never", (dataDir() / "Level/new.json").string(),
                                       [&](bool ok) {
                                         ++completed;
                                         result = ok;
                                       });
  for (int i = 0; i < 3; ++i) engine().Frame(0.016);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(result);
  EXPECT_FALSE(fs::exists(outside / "new.json"));
  EXPECT_FALSE(fs::exists(outside / "new.json.temp"));

  // A file link planted where a download lands is judged by where it leads too.
  fs::create_symlink(outside / "victim.json", dataDir() / "song.mp3");
  EXPECT_FALSE(engine::FileSystem::IsInside(dataDir(), dataDir() / "song.mp3"));
  EXPECT_TRUE(engine::FileSystem::IsInside(dataDir(), dataDir() / "plain.mp3"));
}

}  // namespace
