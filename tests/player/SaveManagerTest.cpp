/*
 * Drives the save manager from game start to upload against a scripted game server. A start
 * snapshots the profile and a worker packs it into the save file; for a signed-in player a sync
 * then fetches the server's copy, merges it into profile and file, and uploads the result if it
 * holds something the server lacks. Profile, local file and server copy have to agree after a
 * sync. Requests and writes finish in the background, so Settle normally stands between an action
 * and its checks. Stop followed by Start keeps the stored profile and file, as a restart would.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/AESUtils.h"
#include "content/Base64.h"
#include "content/GameConfig.h"
#include "engine/core/World.h"
#include "engine/io/KeyValueStore.h"
#include "engine/core/SceneManager.h"
#include "player/DeviceLab.h"
#include "player/FakeGameServer.h"
#include "player/SaveData.h"
#include "player/SyncRecord.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {

using Json = VorniskTools::JsonText::Value;

// A server snapshot: coins 900, stars 40, level 1002 at 5000 points, two stars, favourite; theme 6.
SaveData ServerSnapshot(int version) {
  // No ledger is set, so this stands for a copy from before the ledger: a merge takes its coins
  // and version as the base, 900 at version 57 for ServerSnapshot(57).
  SaveData data;
  data.version = version;
  data.person.name = "Ann";
  data.person.coin = 900;
  data.person.star = 40;
  data.themeList = {3, 6, 7};
  data.songList.push_back({1002, 2, 5000, true, true});
  return data;
}

class SaveManagerTest : public ::testing::Test {
 protected:
  SaveManagerTest() : device(lab.NewDevice("device", server.Url())) {}

  // A player who signed in on an earlier start; the server then holds `perData`, and a sync runs.
  void SyncSignedInWith(const std::string& perData) {
    // The copy is planted after the sign-in and the sync is then asked for by hand, so the checks
    // see a merge with this text. A failed ASSERT here only leaves the helper; the calling test
    // still runs on.
    device.Start(DeviceLab::Account());
    ASSERT_TRUE(device.Settle());
    ASSERT_TRUE(device.SignIn());
    server.SetPerData(perData);
    SaveManager::Instance()->GetGameDataFromHttp();
    ASSERT_TRUE(device.Settle());
  }
  SaveData LocalSnapshot() { return SaveData::FromJsonText(SaveManager::Instance()->LoadGameDataFromJson()); }
  // The lookup gives null for an id the catalogue lacks, so ask only for ids it has, such as 1001
  // or 2002.
  static int Score(int levelId) { return DataManager::Instance()->GetLevelDataByLevelID(levelId)->LevelScore; }

  // The order of these three matters: the device is made by lab from the server's address, so both
  // have to be constructed before the reference is bound.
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

  device.Start(DeviceLab::Account());
  const std::string text = SaveManager::Instance()->LoadGameDataFromJson();
  const Json json = VorniskTools::JsonText::Parse(text);
  std::vector<std::string> members;
  for (auto it = json.begin(); it != json.end(); ++it) members.push_back(it.key());
  // Compared as a list, so the order of the members in the text counts too, not just their
  // presence.
  EXPECT_EQ(members, (std::vector<std::string>{"isUpdate", "version", "person", "themeList", "songList", "ledger"}));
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
  // The coins earned here are this device's count in the ledger; a new profile has no base.
  EXPECT_TRUE(json["ledger"]["base"].is_null());
  // With no base the coins are coinIn minus coinOut over the devices, so 120 here has to match
  // person.coin above.
  EXPECT_EQ(json["ledger"]["devices"][SyncRecord::DeviceId()]["coinIn"], 120);
  // The file holds the packed form, and nothing was sent for a player who never signed in.
  const auto packed = engine::FileSystem::ReadText(SaveManager::SaveFilePath());
  ASSERT_TRUE(packed);
  EXPECT_EQ(SaveData::Unpack(*packed), text);
  // The snapshot is written under this temporary name and then renamed; a leftover would mean the
  // last step did not happen.
  EXPECT_FALSE(engine::FileSystem::Exists(SaveManager::SaveFilePath() + ".writing"));
  ASSERT_TRUE(device.Settle());
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(SaveManagerTest, TheStartUpSnapshotIsTheProfileAtTheMomentItWasTakenAndLosesNothingLater) {
  device.Start(DeviceLab::Account());
  device.Play(2001, 7000, 3, true);
  PlayerLocalData::SetCoin(120);
  PlayerLocalData::SetThemeUnlock(4, true);
  ASSERT_TRUE(device.Settle());
  SaveManager* save = SaveManager::Instance();
  // What a start taken now must write: this profile and this file, with the next version.
  SaveData expected = save->TakeSnapshot();
  // The profile does not change between here and the next manager's start, so that start has to
  // write the same content; only the version is set by hand to the one it will use.
  expected.version = PlayerLocalData::GetSaveVersion() + 1;
  // Destroying the manager at once lets the next Instance() build a new one, which takes the start
  // snapshot. The old pointer must not be used after this.
  engine::Engine::Get().world().DestroyImmediate(save->gameObject());

  // Each round starts the manager as a start of the game does (its snapshot goes to a worker),
  // then changes the profile at once, while the worker may still be packing and writing.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    SaveManager* again = SaveManager::Instance();
    // These changes run on the test's thread while the worker may still be busy; if the worker
    // read the live profile, the file could show 500 coins instead of 120 in round 0.
    PlayerLocalData::SetCoin(500 + round);
    SongData::SetLevelScore(*DataManager::Instance()->GetLevelDataByLevelID(1001), 8000 + round);
    // Even rounds unlock theme 5 and odd rounds lock it again, so the profile alone would lose it
    // in rounds 1 and 3.
    PlayerLocalData::SetThemeUnlock(5, round % 2 == 0);
    again->FinishStartSnapshot();
    const std::string written = again->LoadGameDataFromJson();
    EXPECT_EQ(written, expected.ToJsonText());
    EXPECT_FALSE(engine::FileSystem::Exists(SaveManager::SaveFilePath() + ".writing"));
    // Nothing changed meanwhile is lost: the next snapshot holds it.
    const SaveData next = again->TakeSnapshot();
    EXPECT_EQ(next.person.coin, 500 + round);
    ASSERT_FALSE(next.songList.empty());
    EXPECT_EQ(next.songList.front().id, 1001);
    EXPECT_EQ(next.songList.front().score, 8000 + round);
    // The count is exactly 1: on odd rounds theme 5 comes from the file only, from round 2 on the
    // even rounds find it in profile and file, and it must not appear twice.
    EXPECT_EQ(std::count(next.themeList.begin(), next.themeList.end(), 5), 1);  // the file's copy keeps it
    // The next round's start reads this round's profile and file.
    expected = next;
    expected.version = PlayerLocalData::GetSaveVersion() + 1;
    engine::Engine::Get().world().DestroyImmediate(again->gameObject());
  }
}

TEST_F(SaveManagerTest, TheStartUpSnapshotRaisesTheLevelsBeforeTheNextSceneIsBuilt) {
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  // A file that knows more than the profile (a profile restored from an older backup).
  SaveData file = SaveManager::Instance()->TakeSnapshot();
  for (SongSaveData& entry : file.songList) {
    if (entry.id == 1002) {
      // The profile has no score for 1002, so 9100 can only reach it from the file.
      entry.score = 9100;
      entry.star = 2;
    }
  }
  ASSERT_TRUE(SaveManager::Instance()->SaveGameDataToJson(file));
  device.Stop();
  device.Start(DeviceLab::Account());
  // No frame has run yet: the worker may or may not be done; the next scene sees its levels.
  engine::Engine::Get().scenes().CreateEmptyScene("Game");
  // Building the scene has to wait for the start's work, so the check holds however far the worker
  // had come.
  EXPECT_EQ(Score(1002), 9100);
  EXPECT_EQ(DataManager::Instance()->GetLevelDataByLevelID(1002)->LevelStar, 2);
  // The raised score is stored too, not just held in the catalogue, so a later start finds it.
  EXPECT_EQ(engine::KeyValueStore::Get().GetInt(SongData::LevelScoreKey(1002)), 9100);
  EXPECT_FALSE(SaveManager::Instance()->Busy());
}

TEST_F(SaveManagerTest, PackedFormUnpacksToExactlyTheText) {
  // No text at all, characters of more than one byte among quotes and brackets, and a long run
  // that compresses well: each has to come back byte for byte.
  for (const std::string text : {std::string(""), std::string(R"({"name":"Zoë 雪","x":[1,2]})"), std::string(5000, 'q')}) {
    const std::string packed = SaveData::Pack(text);
    EXPECT_EQ(packed.find('\n'), std::string::npos);
    EXPECT_EQ(SaveData::Unpack(packed), text);
  }
}

TEST_F(SaveManagerTest, AnOlderCopyOnTheServerIsMergedInAndTheMergedCopyGoesUpOnce) {
  // The server is at version 57 and the local start at 1, yet both are merged; 900 coins come from
  // the server, none from here.
  SyncSignedInWith(SaveData::Pack(ServerSnapshot(57).ToJsonText()));
  EXPECT_EQ(PlayerLocalData::Coin(), 900);
  EXPECT_EQ(PlayerLocalData::PlayerStar(), 40);
  SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(1002);
  EXPECT_EQ(level->LevelScore, 5000);
  EXPECT_EQ(level->LevelStar, 2);
  EXPECT_EQ(level->IsFavorite, 1);
  EXPECT_EQ(engine::KeyValueStore::Get().GetInt("1002UnlockSong"), 1);
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(6));
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(3));  // owned locally, kept
  EXPECT_EQ(PlayerLocalData::GetUserId(), "42");
  // The copy without a ledger goes back with one: its coins are the base of the count.
  ASSERT_EQ(server.Count("/userupdate"), 1u);
  SaveData uploaded = SaveData::FromJsonText(SaveData::Unpack(server.perData()));
  // The merge keeps the higher of 57 and 1, and the upload takes the next version: 58.
  EXPECT_EQ(uploaded.version, 58);
  EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 58);
  EXPECT_EQ(uploaded.person.coin, 900);
  ASSERT_TRUE(uploaded.ledger.has_value());
  EXPECT_EQ(uploaded.ledger->base, (SaveLedger::Base{900, 57}));
  EXPECT_EQ(SaveData::Unpack(server.perData()), SaveManager::Instance()->LoadGameDataFromJson());

  // The next start holds nothing new: nothing is sent.
  device.Stop();
  device.Start(DeviceLab::Account());
  // The stored sign-in makes the start sync by itself. Its snapshot carries a newer version than
  // the server's copy, but a version alone is not progress, so the outcome is "same".
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(server.Count("/userupdate"), 1u);
  EXPECT_EQ(SaveManager::Instance()->lastOutcome(), "same");
  EXPECT_EQ(PlayerLocalData::Coin(), 900);
  uploaded = SaveData::FromJsonText(SaveData::Unpack(server.perData()));
  EXPECT_EQ(uploaded.person.name, "Ann");
}

TEST_F(SaveManagerTest, EmptyServerCopyIsFilledAtOnceWithTheLocalSnapshot) {
  SyncSignedInWith("");
  ASSERT_EQ(server.Count("/userupdate"), 1u);
  EXPECT_EQ(SaveData::Unpack(server.perData()), SaveManager::Instance()->LoadGameDataFromJson());
}

TEST_F(SaveManagerTest, TheVersionDecidesNothingAndASyncWithNothingNewSendsNothing) {
  // Local snapshots of many starts against a server copy of a low version: it still counts.
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  // One start before the loop and three in it bring the local version to 4 while the server's copy
  // will carry 0; if the higher version won, its 900 coins would be lost.
  for (int start = 0; start < 3; ++start) {
    device.Stop();
    device.Start(DeviceLab::Account());
  }
  device.Play(2001, 300, 1, false);
  ASSERT_TRUE(device.SignIn());
  server.SetPerData(SaveData::Pack(ServerSnapshot(0).ToJsonText()));
  SaveManager::Instance()->GetGameDataFromHttp();
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(PlayerLocalData::Coin(), 900);
  EXPECT_EQ(Score(1002), 5000);
  EXPECT_EQ(Score(2001), 300);
  const size_t uploads = server.Count("/userupdate");
  ASSERT_GE(uploads, 1u);
  const SaveData uploaded = SaveData::FromJsonText(SaveData::Unpack(server.perData()));
  EXPECT_EQ(uploaded.person.coin, 900);
  EXPECT_EQ(uploaded.person.star, 40 + 0) << "a hard level's star does not count";

  SaveManager::Instance()->GetGameDataFromHttp();
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(server.Count("/userupdate"), uploads);
  EXPECT_EQ(SaveManager::Instance()->lastOutcome(), "same");
}

TEST_F(SaveManagerTest, LevelsMissingFromTheCatalogueAreKeptAndSentBack) {
  SaveData snapshot = ServerSnapshot(9);
  // The unknown level goes first so that 1002 and 2001 follow it: if applying stopped at an id the
  // catalogue lacks, both would stay without a score.
  snapshot.songList.insert(snapshot.songList.begin(), SongSaveData{9999, 3, 1, true, true});
  snapshot.songList.push_back({2001, 1, 300, true, false});
  snapshot.themeList.push_back(42);
  SyncSignedInWith(SaveData::Pack(snapshot.ToJsonText()));
  EXPECT_EQ(Score(1002), 5000);
  EXPECT_EQ(Score(2001), 300);
  for (const std::string& text : {SaveData::Unpack(server.perData()), SaveManager::Instance()->LoadGameDataFromJson()}) {
    const SaveData copy = SaveData::FromJsonText(text);
    bool kept = false;
    for (const SongSaveData& e : copy.songList) {
      if (e.id != 9999) continue;
      kept = true;
      EXPECT_EQ(e.star, 3);
      EXPECT_EQ(e.score, 1);
      EXPECT_TRUE(e.fav);
    }
    EXPECT_TRUE(kept);
    EXPECT_EQ(copy.songList.size(), 5u) << "the catalogue's four and the unknown one";
    EXPECT_NE(std::find(copy.themeList.begin(), copy.themeList.end(), 42), copy.themeList.end());
  }
  // Later starts keep it too, with nothing new to send.
  const size_t uploads = server.Count("/userupdate");
  device.Stop();
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(server.Count("/userupdate"), uploads);
  EXPECT_EQ(SaveData::FromJsonText(SaveData::Unpack(server.perData())).songList.size(), 5u);
}

TEST_F(SaveManagerTest, ServerCopiesThatDoNotUnpackLeaveTheProfileAndAreReplaced) {
  const auto packJson = [](const std::string& json) { return SaveData::Pack(json); };
  // Each copy edited here is whole but for one member, and theme 6 is still in it, so applying it
  // field by field before finding the fault would show in the checks below.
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
  device.Play(1002, 1234, 1, false);
  PlayerLocalData::SetCoin(250);
  ASSERT_TRUE(device.Settle());
  size_t uploads = server.Count("/userupdate");
  for (const auto& [what, perData] : cases) {
    server.SetPerData(perData);
    SaveManager::Instance()->GetGameDataFromHttp();
    ASSERT_TRUE(device.Settle()) << what;
    EXPECT_EQ(PlayerLocalData::Coin(), 250) << what;
    EXPECT_EQ(Score(1002), 1234) << what;
    EXPECT_FALSE(PlayerLocalData::GetThemeUnlock(6)) << what;
    // A snapshot taken now replaces the broken copy.
    EXPECT_EQ(server.Count("/userupdate"), ++uploads) << what;
    const SaveData sent = SaveData::FromJsonText(SaveData::Unpack(server.perData()));
    EXPECT_EQ(sent.person.coin, 250) << what;
    EXPECT_EQ(sent.version, PlayerLocalData::GetSaveVersion()) << what;
  }
}

TEST_F(SaveManagerTest, ALocalFileThatDoesNotUnpackIsRebuiltFromTheProfileAndTheServer) {
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  ASSERT_TRUE(device.SignIn());
  // This score is in the profile but not in the server's copy, and the file is about to be ruined,
  // so finding 777 after the sync means the profile was read again.
  device.Play(2002, 777, 2, false);
  ASSERT_TRUE(engine::FileSystem::WriteAtomic(SaveManager::SaveFilePath(), "garbage"));
  EXPECT_THROW(SaveManager::Instance()->LoadGameDataFromJson(), std::exception);
  server.SetPerData(SaveData::Pack(ServerSnapshot(5).ToJsonText()));
  SaveManager::Instance()->GetGameDataFromHttp();
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(PlayerLocalData::Coin(), 900);
  EXPECT_EQ(Score(2002), 777);
  const SaveData local = SaveData::FromJsonText(SaveManager::Instance()->LoadGameDataFromJson());
  EXPECT_EQ(SaveData::Unpack(server.perData()), local.ToJsonText());
  EXPECT_EQ(local.person.coin, 900);
}

TEST_F(SaveManagerTest, WhatASessionEarnsGoesUpWithoutARestart) {
  SyncSignedInWith(SaveData::Pack(ServerSnapshot(3).ToJsonText()));
  // Coins: a moment after they change.
  PlayerLocalData::SetCoin(PlayerLocalData::Coin() + 33);
  // No sync is asked for: the change of coins alone has to start the upload, and 900 + 33 has to
  // arrive.
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(SaveData::FromJsonText(SaveData::Unpack(server.perData())).person.coin, 933);
  // A best score alone: when the run is left for the menu.
  device.Play(1001, 8800, 2, false);
  const size_t uploads = server.Count("/userupdate");
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, nullptr);
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(server.Count("/userupdate"), uploads + 1);
  const SaveData sent = SaveData::FromJsonText(SaveData::Unpack(server.perData()));
  EXPECT_EQ(sent.person.star, 42);
  for (const SongSaveData& e : sent.songList) {
    if (e.id == 1001) EXPECT_EQ(e.score, 8800);
  }
}

TEST_F(SaveManagerTest, AKeptLevelIsAppliedOnceADownloadedListKnowsIt) {
  SaveData snapshot = ServerSnapshot(3);
  // The catalogue has no 1003 yet, so these 6100 points and three stars are merely carried along
  // until a list names the level.
  snapshot.songList.push_back({1003, 3, 6100, true, true});
  SyncSignedInWith(SaveData::Pack(snapshot.ToJsonText()));
  EXPECT_EQ(DataManager::Instance()->GetLevelDataByLevelID(1003), nullptr);
  // The next start reads a downloaded list that has song 3.
  device.Stop();
  device.Boot(DeviceLab::Account());
  using Value = VorniskTools::JsonText::Value;
  Value list = Value::array();
  // Levels 2001 and 2002 are not in this list: the catalogue loses two levels as it gains 1003,
  // and the dropped ones have to move to the kept set.
  for (const char* id : {"1001", "1002", "1003"}) {
    list.push_back(Value::array({id, std::string("Song") + id, "Artist", "normal", "star", "", "http://x/m.mp3", "3",
                                 "http://x/c.png", "Path1", "128.5", "1500", "90000", "a;b", "", "", ""}));
  }
  ASSERT_TRUE(engine::FileSystem::WriteAtomic(GameConfig::songlistPatch(),
                                              VorniskTools::AESUtils::AESEncrypt(list.dump(), GameConfig::aesKey())));
  device.Stop();
  device.Start(DeviceLab::Account());
  ASSERT_TRUE(device.Settle());
  const SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(1003);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->LevelScore, 6100);
  EXPECT_EQ(level->LevelStar, 3);
  EXPECT_EQ(level->IsFavorite, 1) << "the mark it came with";
  // The levels the new list lacks are the ones kept now.
  EXPECT_EQ(SyncRecord::KeptLevels(), (std::set<int>{2001, 2002}));
}

TEST_F(SaveManagerTest, FailedRequestsEndTheSyncAndLeaveTheProfile) {
  // Returning false leaves a request to the server's normal handling, so sign-in still works and
  // only /user/msg fails.
  server.SetOverride([](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/user/msg") return false;
    res.status = 503;
    return true;
  });
  SyncSignedInWith(SaveData::Pack(ServerSnapshot(80).ToJsonText()));
  EXPECT_EQ(PlayerLocalData::GetSaveVersion(), 1);
  // Without having seen the server's copy there is nothing to merge with; an upload now could
  // replace version 80 with an almost empty local snapshot.
  EXPECT_EQ(server.Count("/userupdate"), 0u);
}

}  // namespace
