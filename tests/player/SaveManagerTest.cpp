/*
 * Runs SaveManager on a simulated device against a fake HTTP server and checks how the local save
 * and the server's copy are reconciled. A start writes the profile to the save file under the next
 * version number, and a sync then compares that version with the one the server holds: the higher
 * side wins and equal versions change nothing. Tests put a packed snapshot on the server, trigger
 * a sync, and look at results only after the device has settled. PlayerLocalData, DataManager and
 * SaveManager are reached through static calls, so they speak for whichever device was started
 * last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/Base64.h"
#include "engine/io/KeyValueStore.h"
#include "player/DeviceLab.h"
#include "player/FakeGameServer.h"
#include "player/SaveData.h"

namespace {

using Json = VorniskTools::JsonText::Value;

// A server snapshot: coins 900, stars 40, level 1002 at 5000 points, two stars, favourite; theme 6.
SaveData ServerSnapshot(int version) {
  SaveData data;
  data.version = version;
  data.person.name = "Ann";
  data.person.coin = 900;
  data.person.star = 40;
  // Themes 3 and 7 are already owned by a fresh profile and 6 is not, so theme 6 is the one that
  // shows whether this snapshot was applied.
  data.themeList = {3, 6, 7};
  // The positional order is id, star, score, unlock, fav: the star count comes before the score.
  data.songList.push_back({1002, 2, 5000, true, true});
  return data;
}

class SaveManagerTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so `lab` and `server` must stay declared above
  // `device`, which is made from both.
  SaveManagerTest() : device(lab.NewDevice("device", server.Url())) {}

  // A player who signed in on an earlier start; the server then holds `perData`, and a sync runs.
  void SyncSignedInWith(const std::string& perData) {
    // The start writes version 1, so `perData` is judged against 1: version 57 is newer, 1 is
    // equal, 0 is older. The helper must return void because the ASSERT macros return from it
    // without a value.
    device.Start(DeviceLab::Account());
    ASSERT_TRUE(device.Settle());
    ASSERT_TRUE(device.SignIn());
    server.SetPerData(perData);
    SaveManager::Instance()->GetGameDataFromHttp();
    ASSERT_TRUE(device.Settle());
  }
  // LoadGameDataFromJson returns text that is already unpacked, so Unpack must not be applied
  // again here.
  SaveData LocalSnapshot() { return SaveData::FromJsonText(SaveManager::Instance()->LoadGameDataFromJson()); }
  // The result is dereferenced unchecked, so pass only ids that the catalogue holds.
  static int Score(int levelId) { return DataManager::Instance()->GetLevelDataByLevelID(levelId)->LevelScore; }

  DeviceLab lab;
  FakeGameServer server;
  Device& device;
};

TEST_F(SaveManagerTest, EachStartWritesASnapshotOfTheProfileWithTheNextVersion) {
  device.Start(DeviceLab::Account());
  device.Play(2001, 7000, 3, true);
  PlayerLocalData::SetCoin(120);
  ASSERT_TRUE(device.Settle());
  SaveData first = LocalSnapshot();
  EXPECT_EQ(first.version, 1);
  EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 1);
  device.Stop();

  // The second start's snapshot is the first to contain the play and the coins, as both were set
  // after the first start. They have to survive Stop to show up here.
  device.Start(DeviceLab::Account());
  const std::string text = SaveManager::Instance()->LoadGameDataFromJson();
  const Json json = VorniskTools::JsonText::Parse(text);
  // Member order is part of the check. The expected lists are not alphabetical, so a JSON type
  // that sorts its keys would fail here.
  std::vector<std::string> members;
  for (auto it = json.begin(); it != json.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"isUpdate", "version", "person", "themeList", "songList"}));
  std::vector<std::string> person;
  for (auto it = json["person"].begin(); it != json["person"].end(); ++it) person.push_back(it.key());
  EXPECT_EQ(person, (std::vector<std::string>{"name", "avatar", "userId", "openId", "coin", "star"}));
  EXPECT_TRUE(json["person"]["name"].is_null());  // not signed in
  EXPECT_EQ(json["version"], 2);
  EXPECT_EQ(json["person"]["coin"], 120);
  EXPECT_EQ(json["themeList"], Json::parse("[3,7]"));
  // Catalogue order: song by song, each song's levels in file order.
  std::vector<int> ids;
  for (const Json& entry : json["songList"]) ids.push_back(entry["id"].get<int>());
  EXPECT_EQ(ids, (std::vector<int>{1001, 2001, 1002, 2002}));
  EXPECT_EQ(json["songList"][1], Json::parse(R"({"id":2001,"star":3,"score":7000,"unlock":true,"fav":true})"));
  // The file holds the packed form, and nothing was sent for a player who never signed in.
  const auto packed = engine::FileSystem::ReadText(SaveManager::SaveFilePath());
  ASSERT_TRUE(packed);
  EXPECT_EQ(SaveData::Unpack(*packed), text);
  EXPECT_FALSE(engine::FileSystem::Exists(SaveManager::SaveFilePath() + ".writing"));
  // Settling first matters: a request still under way would otherwise be missed by the check that
  // nothing was sent.
  ASSERT_TRUE(device.Settle());
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(SaveManagerTest, PackedFormUnpacksToExactlyTheText) {
  // The inputs are the empty string, multi-byte UTF-8 with JSON quoting, and 5000 equal bytes,
  // which unpack to far more than their packed size.
  for (const std::string text : {std::string(""), std::string(R"({"name":"Zoë 雪","x":[1,2]})"), std::string(5000, 'q')}) {
    const std::string packed = SaveData::Pack(text);
    EXPECT_EQ(packed.find('\n'), std::string::npos);
    EXPECT_EQ(SaveData::Unpack(packed), text);
  }
}

TEST_F(SaveManagerTest, AHigherServerVersionIsAppliedAndTheNextStartUploadsItsSuccessor) {
  SyncSignedInWith(SaveData::Pack(ServerSnapshot(57).ToJsonText()));
  EXPECT_EQ(PlayerLocalData::Coin(), 900);
  EXPECT_EQ(PlayerLocalData::PlayerStar(), 40);
  // The profile takes over the server's number itself, 57, rather than counting on from its own 1.
  EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 57);
  SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(1002);
  EXPECT_EQ(level->LevelScore, 5000);
  EXPECT_EQ(level->LevelStar, 2);
  EXPECT_EQ(level->IsFavorite, 1);
  EXPECT_EQ(engine::KeyValueStore::Get().GetInt("1002UnlockSong"), 1);
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(6));
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(3));  // owned locally, kept
  EXPECT_EQ(server.Count("/userupdate"), 0u);
  // ServerSnapshot sets no userId, so this shows that applying it left the signed-in id alone.
  EXPECT_EQ(PlayerLocalData::GetUserId(), "42");

  // No sync is called by hand from here on. The restart writes version 57 + 1 = 58, which is above
  // the server's 57, so the start's own sync uploads it.
  device.Stop();
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  ASSERT_EQ(server.Count("/userupdate"), 1u);
  const SaveData uploaded = SaveData::FromJsonText(SaveData::Unpack(server.perData()));
  EXPECT_EQ(uploaded.version, 58);
  EXPECT_EQ(uploaded.person.coin, 900);
  EXPECT_EQ(uploaded.person.name, "Ann");
}

TEST_F(SaveManagerTest, EmptyServerCopyIsFilledAtOnceWithTheLocalSnapshot) {
  // An empty string stands for a user without a save; there is no version to compare, and the
  // upload happens without waiting for another start.
  SyncSignedInWith("");
  ASSERT_EQ(server.Count("/userupdate"), 1u);
  EXPECT_EQ(SaveData::Unpack(server.perData()), SaveManager::Instance()->LoadGameDataFromJson());
}

TEST_F(SaveManagerTest, EqualVersionsSendNothingAndALowerServerVersionIsOverwritten) {
  SyncSignedInWith(SaveData::Pack(ServerSnapshot(1).ToJsonText()));
  EXPECT_EQ(server.Count("/userupdate"), 0u);
  EXPECT_EQ(PlayerLocalData::Coin(), 0);  // nothing applied
  EXPECT_EQ(Score(1002), 0);

  // There is no restart in between, so the local version is still 1 and now beats the server's 0.
  server.SetPerData(SaveData::Pack(ServerSnapshot(0).ToJsonText()));
  SaveManager::Instance()->GetGameDataFromHttp();
  ASSERT_TRUE(device.Settle());
  ASSERT_EQ(server.Count("/userupdate"), 1u);
  EXPECT_EQ(SaveData::FromJsonText(SaveData::Unpack(server.perData())).version, 1);
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
}

TEST_F(SaveManagerTest, LevelsMissingFromTheCatalogueAreSkipped) {
  SaveData snapshot = ServerSnapshot(9);
  // The unknown level goes to the front so that an import which gave up at the first unknown id
  // would leave 1002 and 2001 without their scores.
  snapshot.songList.insert(snapshot.songList.begin(), SongSaveData{9999, 3, 1, true, false});
  snapshot.songList.push_back({2001, 1, 300, true, false});
  snapshot.themeList.push_back(42);
  SyncSignedInWith(SaveData::Pack(snapshot.ToJsonText()));
  EXPECT_EQ(Score(1002), 5000);
  EXPECT_EQ(Score(2001), 300);
  EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 9);
  EXPECT_EQ(server.Count("/userupdate"), 0u);
}

TEST_F(SaveManagerTest, ServerCopiesThatDoNotUnpackLeaveTheProfileAndAreReplaced) {
  const auto packJson = [](const std::string& json) { return SaveData::Pack(json); };
  // The altered copies start from version 50, well above the local 1. Their version alone would
  // get them applied, so an unchanged profile means that their content was rejected.
  Json wrongCoin = ServerSnapshot(50).ToJson();
  wrongCoin["person"]["coin"] = "many";
  Json tooManyStars = ServerSnapshot(50).ToJson();
  tooManyStars["songList"][0]["star"] = 9;
  Json noVersion = ServerSnapshot(50).ToJson();
  noVersion.erase("version");
  Json negativeCoins = ServerSnapshot(50).ToJson();
  negativeCoins["person"]["coin"] = -5;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not Base64", "not base64 at all!"},
      {"Base64 of no GZIP", VorniskTools::Base64::Encode("plain bytes")},
      {"GZIP of no JSON", packJson("{\"version\":")},
      {"an array", packJson("[1,2,3]")},
      {"a text coin count", packJson(wrongCoin.dump())},
      {"nine stars", packJson(tooManyStars.dump())},
      {"no version", packJson(noVersion.dump())},
      {"negative coins", packJson(negativeCoins.dump())},
  };
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  ASSERT_TRUE(device.SignIn());
  // Score and coins are made non-zero so that a reset to defaults would show up as well as an
  // import.
  device.Play(1002, 1234, 1, false);
  PlayerLocalData::SetCoin(250);
  // Counting starts from whatever sign-in has already sent; after that each case must add exactly
  // one upload.
  size_t uploads = server.Count("/userupdate");
  for (const auto& [what, perData] : cases) {
    server.SetPerData(perData);
    SaveManager::Instance()->GetGameDataFromHttp();
    ASSERT_TRUE(device.Settle()) << what;
    EXPECT_EQ(PlayerLocalData::Coin(), 250) << what;
    EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 1) << what;
    EXPECT_EQ(Score(1002), 1234) << what;
    EXPECT_FALSE(PlayerLocalData::GetThemeUnlock(6)) << what;
    // The local snapshot replaces the broken copy.
    EXPECT_EQ(server.Count("/userupdate"), ++uploads) << what;
    EXPECT_EQ(SaveData::FromJsonText(SaveData::Unpack(server.perData())).version, 1) << what;
  }
}

TEST_F(SaveManagerTest, ALocalFileThatDoesNotUnpackSendsNothing) {
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  ASSERT_TRUE(device.SignIn());
  ASSERT_TRUE(engine::FileSystem::WriteAtomic(SaveManager::SaveFilePath(), "garbage"));
  EXPECT_THROW(SaveManager::Instance()->LoadGameDataFromJson(), std::exception);
  // Version 5 would normally be applied over the local 1. An unreadable local file therefore stops
  // the sync in both directions, download as well as upload.
  server.SetPerData(SaveData::Pack(ServerSnapshot(5).ToJsonText()));
  SaveManager::Instance()->GetGameDataFromHttp();
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(server.Count("/userupdate"), 0u);
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
  EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 1);
}

TEST_F(SaveManagerTest, FailedRequestsEndTheSyncAndLeaveTheProfile) {
  // Returning false leaves a request to the server's normal handling, so sign-in still works and
  // only the read of the save fails.
  server.SetOverride([](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/user/msg") return false;
    res.status = 503;
    return true;
  });
  SyncSignedInWith(SaveData::Pack(ServerSnapshot(80).ToJsonText()));
  EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 1);
  EXPECT_EQ(server.Count("/userupdate"), 0u);
}

}  // namespace
