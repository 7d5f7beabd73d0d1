/*
 * Checks how DataManager loads the song catalogue and answers queries about it. The tests write
 * their files first and then either call a loader directly or call DataManager::Instance(), which
 * loads while it creates the component. A downloaded list takes precedence over the built-in one;
 * when it cannot be used it is deleted, the built-in list serves at once and the download is
 * fetched again. The built-in files have nothing behind them, so damage there raises out of the
 * creation. Reloads go through LoadDataList on the living instance.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ContentFixture.h"
#include "DownloadTestServer.h"
#include "DownloadTestSupport.h"
#include "content/ContentLimits.h"
#include "content/DownloadMgr.h"
#include "content/DataManager.h"
#include "engine/core/GameObject.h"

namespace {

using Json = VorniskTools::JsonText::Value;

// A record is written as a bare array of its Values(), without field names, so a field is known by
// its position alone. The result is plain JSON; song list files need it passed through Encrypt as
// well.
std::string ListText(const std::vector<SongRecord>& records) {
  Json list = Json::array();
  for (const SongRecord& r : records) {
    Json element = Json::array();
    for (const auto& v : r.Values()) element.push_back(v);
    list.push_back(element);
  }
  return list.dump();
}

// Fields other than these three keep the SongRecord defaults; tests set flags such as hot or fresh
// on the result.
SongRecord Level(const std::string& id, const std::string& name, const std::string& difficulty) {
  SongRecord r;
  r.levelID = id;
  r.songName = name;
  r.difficulty = difficulty;
  return r;
}

// The rows mix numbers with numeric strings, and both forms have to load. The last field of "Wide"
// holds three offsets separated by semicolons, which the catalogue query test counts.
const char* kPathWeights = R"([["Path1",1,0,0,0,"0"],["Wide","2","1","1","0","-0.2;0;0.2"]])";

class DataManagerTest : public ContentFixture {
 protected:
  std::string downloadedList() const { return GameConfig::songlistPatch(); }

  // Records handed over by the downloaded-file loader, by level id.
  std::vector<int> LoadDownloaded(const std::string& path, int failAt = -1) {
    std::vector<int> ids;
    DataManager::LoadConfigDataFromPath(path, [&](const Json& record) {
      // failAt counts from 1: with failAt 3 the throw comes when two ids are already stored (2 + 1
      // == 3). The default -1 matches no record.
      if (static_cast<int>(ids.size()) + 1 == failAt) throw std::runtime_error("record refused");
      // Building SongData inside the callback means a record with an unusable field, such as the
      // level id "x", fails during the handover rather than in the JSON parser.
      ids.push_back(SongData(record).LevelID);
    });
    return ids;
  }

  // Creating the instance needs both files. The path weights are stored as plain JSON, the song
  // list encrypted.
  void WriteBuiltInCatalogue(const std::vector<SongRecord>& records) {
    WriteResource("GameData/PathWeight", kPathWeights);
    WriteResource("GameData/SongList_v2", Encrypt(ListText(records)));
  }
};

// An empty array is a valid list, so the file stays; a file of zero bytes counts as damaged and is
// deleted.
TEST_F(DataManagerTest, EmptyArrayHandsOverNothingAndIsKept) {
  WriteFile(downloadedList(), Encrypt("[]"));
  EXPECT_TRUE(LoadDownloaded(downloadedList()).empty());
  EXPECT_TRUE(engine::FileSystem::Exists(downloadedList()));
}

// Records are handed over one by one and are not taken back on a failure: two arrive, the third
// throws and the fourth is not reached. The exception stays inside the loader.
TEST_F(DataManagerTest, FailingThirdRecordKeepsTwoAndDeletesTheDownloadedFile) {
  WriteFile(downloadedList(),
            Encrypt(ListText({Level("1001", "A", "normal"), Level("1002", "B", "normal"),
                              Level("1003", "C", "normal"), Level("1004", "D", "normal")})));
  EXPECT_EQ(LoadDownloaded(downloadedList(), 3), (std::vector<int>{1001, 1002}));
  EXPECT_FALSE(engine::FileSystem::Exists(downloadedList()));
}

TEST_F(DataManagerTest, DamagedDownloadedFilesAreDeletedWithoutRaising) {
  const std::string good = Encrypt(ListText({Level("1001", "A", "normal")}));
  SongRecord broken = Level("1002", "B", "normal");
  broken.levelID = "x";
  // The cases break different stages: decoding, parsing, the shape of the top value and a single
  // record. The deep nesting has to end as an ordinary refusal, not as an exhausted stack.
  const std::pair<const char*, std::string> cases[] = {
      {"Base64 cut short", good.substr(0, good.size() - 6)},
      {"not Base64", "<html>404</html>"},
      {"not JSON", Encrypt("[1001,")},
      {"not an array", Encrypt(R"({"a":1})")},
      {"nested far too deep", Encrypt(std::string(100000, '[') + std::string(100000, ']'))},
      {"a broken record", Encrypt(ListText({Level("1001", "A", "normal"), broken}))},
      {"empty file", ""},
  };
  for (const auto& [what, text] : cases) {
    WriteFile(downloadedList(), text);
    EXPECT_NO_THROW(LoadDownloaded(downloadedList())) << what;
    EXPECT_FALSE(engine::FileSystem::Exists(downloadedList())) << what;
  }
  // A missing file reads as empty text: nothing handed over, nothing raised.
  EXPECT_TRUE(LoadDownloaded(downloadedList()).empty());
}

TEST_F(DataManagerTest, PathsOutsideTheDataDirectoryAreNeitherReadNorDeleted) {
  const auto outside = dataDir().parent_path() / "outside.json";
  WriteFile(outside, "garbage");
  EXPECT_TRUE(LoadDownloaded(outside.string()).empty());
  // This path begins inside the data directory and climbs out through "..", so comparing the
  // prefix alone would let it pass.
  EXPECT_TRUE(LoadDownloaded(GameConfig::songLevelPatch() + "../../outside.json").empty());
  EXPECT_TRUE(engine::FileSystem::Exists(outside));
}

TEST_F(DataManagerTest, DamagedBuiltInListFailsLoudlyAndIsKept) {
  WriteResource("GameData/PathWeight", kPathWeights);
  const std::string envelope = Encrypt(ListText({Level("1001", "A", "normal")}));
  WriteResource("GameData/SongList_v2", envelope.substr(0, envelope.size() - 8));
  EXPECT_ANY_THROW(DataManager::LoadResourDataDecrypt("GameData/SongList_v2", [](const Json&) {}));
  EXPECT_ANY_THROW(DataManager::Instance());
  // A failed creation must leave neither an instance nor its game object behind, or a later
  // Instance() call could return a half-loaded catalogue.
  EXPECT_FALSE(DataManager::HasInstance());
  EXPECT_FALSE(engine::GameObject::Find("DataManager"));
  // Resources are named without an extension in the load calls, while the file on disk ends in
  // .json.
  EXPECT_TRUE(engine::FileSystem::Exists(resourceDir() / "GameData/SongList_v2.json"));
  // A missing built-in file raises, unlike a missing downloaded one, which reads as empty.
  EXPECT_THROW(DataManager::LoadConfigData("GameData/Missing", [](const Json&) {}), std::runtime_error);
}

TEST_F(DataManagerTest, DamagedLaneWeightFileFailsTheCreation) {
  WriteBuiltInCatalogue({Level("1001", "A", "normal")});
  // Replaces the good file just written, so it must come second. It is valid JSON, but its row has
  // four fields instead of six.
  WriteResource("GameData/PathWeight", R"([["Path1",1,0,0]])");
  EXPECT_ANY_THROW(DataManager::Instance());
  EXPECT_FALSE(DataManager::HasInstance());
}

// The last three digits of a level id give the song: 1002, 2002, 3002 and 4002 are all levels of
// song 2.
TEST_F(DataManagerTest, CatalogueQueriesFollowFileOrder) {
  SongRecord hot = Level("1002", "B", "normal");
  hot.hot = "1";
  SongRecord fresh = Level("2002", "B", "hard");
  fresh.fresh = "1";
  WriteBuiltInCatalogue({Level("1001", "A", "normal"), Level("2001", "A", "hard"), hot, fresh,
                         Level("3002", "B", "online"), Level("4002", "B", "endless"),
                         Level("1003", "C", "normal")});
  DataManager* data = DataManager::Instance();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->gameObject()->name(), "DataManager");
  EXPECT_EQ(DataManager::Instance(), data);
  EXPECT_EQ(data->SongDataList().size(), 7u);

  const auto& all = data->GetAllSongList();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->LevelID, 1001);
  EXPECT_EQ(all[1]->LevelID, 1002);
  EXPECT_EQ(all[2]->LevelID, 1003);
  // listIndex is the position in this list of songs, not in the file, where level 1003 is the
  // seventh record.
  EXPECT_EQ(all[2]->listIndex, 2);

  std::vector<int> levelsOfB;
  for (const auto& l : data->GetLevelListBySongID(2)) levelsOfB.push_back(l->LevelID);
  EXPECT_EQ(levelsOfB, (std::vector<int>{1002, 2002, 3002, 4002}));
  EXPECT_EQ(data->GetLevelListBySongID(1)[0]->LevelFileName(), "A-normal");
  EXPECT_EQ(data->GetLevelListBySongID(1)[1]->LevelFileName(), "A-hard");
  EXPECT_TRUE(data->GetLevelListBySongID(99).empty());

  ASSERT_EQ(data->GetHotSongList().size(), 1u);
  EXPECT_EQ(data->GetHotSongList()[0]->LevelID, 1002);
  ASSERT_EQ(data->GetNewSongList().size(), 1u);
  // The new list can hold a hard level, so it is not limited to the entries of GetAllSongList.
  EXPECT_EQ(data->GetNewSongList()[0]->LevelID, 2002);

  EXPECT_EQ(data->GetLevelDataByLevelID(3002)->Difficulty, "online");
  EXPECT_EQ(data->GetLevelDataByLevelID(5555), nullptr);
  ASSERT_TRUE(data->GetPathListByTitle("Wide"));
  EXPECT_EQ(data->GetPathListByTitle("Wide")->SingleOffset.size(), 3u);
  EXPECT_EQ(data->GetPathListByTitle("Narrow"), nullptr);
}

TEST_F(DataManagerTest, ListsShareRecordsAndCachesKeepTheirFirstResult) {
  SongRecord hot = Level("1001", "A", "normal");
  hot.hot = "1";
  WriteBuiltInCatalogue({hot, Level("2001", "A", "hard"), Level("1002", "B", "normal")});
  DataManager* data = DataManager::Instance();
  // This first non-empty result fills the hot cache, which the later checks depend on.
  const auto& hotSongs = data->GetHotSongList();
  ASSERT_EQ(hotSongs.size(), 1u);

  // One record, seen through every list.
  SongData::SetLevelStar(*data->GetLevelDataByLevelID(1001), 3);
  EXPECT_EQ(data->GetAllSongList()[0]->LevelStar, 3);
  EXPECT_EQ(data->GetLevelListBySongID(1)[0]->LevelStar, 3);

  // Favourites are built on every call; the hot cache keeps its first non-empty result, even
  // across a reload.
  EXPECT_TRUE(data->GetFavoriteSongList().empty());
  SongData::SetFavorite(*data->GetLevelDataByLevelID(1002), 1);
  ASSERT_EQ(data->GetFavoriteSongList().size(), 1u);
  EXPECT_EQ(data->GetFavoriteSongList()[0]->LevelID, 1002);
  // The flag is set on the shared record after the cache was filled, so the hot list still has one
  // entry.
  data->GetLevelDataByLevelID(1002)->IsHotSong = "1";
  EXPECT_EQ(data->GetHotSongList().size(), 1u);
  data->LoadDataList();
  EXPECT_EQ(data->GetHotSongList().size(), 1u);
  EXPECT_EQ(data->GetAllSongList().size(), 2u);
  // The reloaded record read its stored favourite.
  EXPECT_EQ(data->GetLevelDataByLevelID(1002)->IsFavorite, 1);
}

TEST_F(DataManagerTest, DownloadedListWinsAndADamagedOneFallsBackToTheBuiltInListAtOnce) {
  WriteBuiltInCatalogue({Level("1001", "BuiltIn", "normal")});
  WriteFile(downloadedList(),
            Encrypt(ListText({Level("1007", "Fresh", "normal"), Level("1008", "Fresh2", "normal")})));
  // Two songs, not three: the downloaded list replaces the built-in one and is not merged with it.
  EXPECT_EQ(DataManager::Instance()->GetAllSongList().size(), 2u);
  engine::Destroy(DataManager::Instance()->gameObject());
  // A frame has to run after Destroy before the instance is gone; the next Instance() call then
  // creates a new one and loads again.
  engine().Frame(0.016);
  EXPECT_FALSE(DataManager::HasInstance());

  // A damaged download: deleted, and this very start plays the built-in list rather than none.
  WriteFile(downloadedList(), "damaged");
  ASSERT_EQ(DataManager::Instance()->SongDataList().size(), 1u);
  EXPECT_EQ(DataManager::Instance()->SongDataList()[0]->SongName, "BuiltIn");
  EXPECT_EQ(DataManager::Instance()->GetAllSongList().size(), 1u);
  EXPECT_FALSE(engine::FileSystem::Exists(downloadedList()));
  // The damaged file is gone by now, so this reload takes the built-in list directly, and it
  // replaces the old records instead of adding to them.
  DataManager::Instance()->LoadDataList();
  ASSERT_EQ(DataManager::Instance()->SongDataList().size(), 1u);
  EXPECT_EQ(DataManager::Instance()->SongDataList()[0]->SongName, "BuiltIn");
}

// Records "1001", "1002", ... of one song each; `count` of them.
std::vector<SongRecord> ManyLevels(int count) {
  std::vector<SongRecord> records;
  // Ids run from 1001 to 1999 and then start over: i = 998 gives 1999, i = 999 gives 1001. The
  // names stay unique, and a repeated id still counts as a record.
  for (int i = 0; i < count; ++i) records.push_back(Level(std::to_string(1000 + i % 999 + 1), "S" + std::to_string(i), "normal"));
  return records;
}

TEST_F(DataManagerTest, AnOversizedDownloadedListIsRefusedDeletedAndTheBuiltInListServes) {
  WriteBuiltInCatalogue({Level("1001", "BuiltIn", "normal"), Level("1002", "BuiltIn2", "normal")});
  struct Case {
    const char* what;
    std::string file;
    bool kept;
  };
  const std::string atLimit = Encrypt(ListText(ManyLevels(ContentLimits::kMaxSongListRecords)));
  // The largest permitted list must also fit the byte limit, or the last case would be refused for
  // its size and say nothing about the record limit.
  ASSERT_LE(static_cast<int64_t>(atLimit.size()), ContentLimits::kMaxSongListBytes);
  const Case cases[] = {
      {"one record too many", Encrypt(ListText(ManyLevels(ContentLimits::kMaxSongListRecords + 1))), false},
      // Refused by its size before it is read (it would not even decrypt).
      {"a byte over the size", std::string(static_cast<size_t>(ContentLimits::kMaxSongListBytes) + 1, 'A'), false},
      {"exactly the most records", atLimit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(downloadedList(), c.file);
    DataManager* data = DataManager::Instance();
    // In the first case Instance() has already loaded and deleted the file, so this load finds
    // none. In later cases the instance exists and this call does the reading.
    data->LoadDataList();
    if (c.kept) {
      EXPECT_EQ(data->SongDataList().size(), static_cast<size_t>(ContentLimits::kMaxSongListRecords));
      EXPECT_TRUE(engine::FileSystem::Exists(downloadedList()));
    } else {
      ASSERT_EQ(data->SongDataList().size(), 2u);
      EXPECT_EQ(data->SongDataList()[1]->SongName, "BuiltIn2");
      EXPECT_FALSE(engine::FileSystem::Exists(downloadedList())) << "deleted at its first refusal";
    }
  }
}

TEST_F(DataManagerTest, ARefusedListIsFetchedAgainForTheNextStart) {
  DownloadTestServer server;
  // Must be set before the first Instance() call, because refusing the list during creation is
  // what starts the new download.
  GameConfig::SetContentBaseUrl(server.Url(""));
  const std::string fresh = Encrypt(ListText({Level("1009", "Served", "normal")}));
  server.Put("/music/conf/SongList_v2.json", fresh);
  WriteBuiltInCatalogue({Level("1001", "BuiltIn", "normal")});
  WriteFile(downloadedList(), Encrypt("[[\"1001\""));  // cut short

  ASSERT_EQ(DataManager::Instance()->SongDataList().size(), 1u);
  EXPECT_EQ(DataManager::Instance()->SongDataList()[0]->SongName, "BuiltIn");
  // Compares the whole content, so the wait ends when the served list is in place and not merely
  // when some file exists there.
  const bool arrived = UpdateUntil(DownloadMgr::Instance(), [&] {
    return engine::FileSystem::Exists(downloadedList()) && ReadWhole(downloadedList()) == fresh;
  }, 30.0);
  // Reset before the assertion, since a failed ASSERT leaves the test at once and the address
  // would stay set for later tests.
  GameConfig::SetContentBaseUrl("");
  ASSERT_TRUE(arrived) << "the list is fetched again and moved into place";
  // The next start reads the fresh copy.
  DataManager::Instance()->LoadDataList();
  ASSERT_EQ(DataManager::Instance()->SongDataList().size(), 1u);
  EXPECT_EQ(DataManager::Instance()->SongDataList()[0]->SongName, "Served");
}

TEST_F(DataManagerTest, OtherDataFilesHaveTheirOwnLimits) {
  const std::string level = (dataDir() / "Level" / "x-normal.json").string();
  const auto limits = DataManager::LimitsFor(level);
  EXPECT_EQ(limits.maxRecords, ContentLimits::kMaxDataFileRecords);
  EXPECT_EQ(DataManager::LimitsFor(GameConfig::dailySongPatch()).maxRecords, ContentLimits::kMaxSongListRecords);
  // A level of more notes than allowed is refused and deleted like any damaged download.
  WriteFile(level, Encrypt(R"([[1,"1",1],[2,"1",1],[3,"1",1]])"));
  int handed = 0;
  // The limits are passed in here: the small text fits the first easily, but its three records
  // exceed the second, which is 2.
  EXPECT_FALSE(DataManager::LoadConfigDataFromPath(level, [&](const Json&) { ++handed; }, {1 << 20, 2}));
  EXPECT_EQ(handed, 0) << "counted before the first record is handed over";
  EXPECT_FALSE(engine::FileSystem::Exists(level));
}

TEST_F(DataManagerTest, ComponentPlacedInASceneBecomesTheInstance) {
  WriteBuiltInCatalogue({Level("1001", "A", "normal")});
  engine().scenes().CreateEmptyScene("Menu");
  auto* placed = engine::GameObject::Create("Catalogue")->AddComponent<DataManager>();
  // The placed component is taken as the instance although its object is called "Catalogue", so no
  // second one is created.
  EXPECT_EQ(DataManager::Instance(), placed);
  EXPECT_EQ(placed->SongDataList().size(), 1u);
}

}  // namespace
