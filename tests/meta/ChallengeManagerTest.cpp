/*
 * These tests run the daily challenge against an encrypted three-song list and a wall clock set by
 * hand. The fixture puts the clock, the list and the player data in place first, because the
 * manager is created only when a test first asks for it. Asking for today's song is what moves the
 * day on, so the tests set the clock and then ask. Stars, reward flags and the song index outlive
 * the manager, which the tests show by destroying it and making a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/FileSystem.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "engine/time/WallClock.h"
#include "meta/ChallengeManager.h"
#include "player/PlayerLocalData.h"

namespace {

using Json = VorniskTools::JsonText::Value;
using Result = ChallengeManager::RewardResult;

// Three daily songs, each with a normal and an endless level; the second also has a hard one.
std::string DailyList() {
  Json list = Json::array();
  // The order matters: the tests expect each song's levels in this order, and one test cuts the
  // list after the fourth row.
  const std::vector<std::pair<std::string, std::string>> levels = {
      {"5001", "normal"}, {"3005001", "endless"}, {"5002", "normal"}, {"1005002", "hard"},
      {"3005002", "endless"}, {"5003", "normal"}, {"3005003", "endless"}};
  for (const auto& [id, difficulty] : levels) {
    SongRecord r;
    r.levelID = id;
    // The last digit of the id names the song, so 5002, 1005002 and 3005002 all become "Daily2".
    r.songName = "Daily" + id.substr(id.size() - 1);
    r.difficulty = difficulty;
    // A record is written as a plain array of values, so their order carries the meaning, not
    // field names.
    Json element = Json::array();
    for (const auto& v : r.Values()) element.push_back(v);
    list.push_back(element);
  }
  return list.dump();
}

class ChallengeManagerTest : public ContentFixture {
 protected:
  ChallengeManagerTest() : clock(std::make_shared<engine::ManualWallClock>()) {
    engine().SetWallClock(clock);
    // The last day of the year, so that the next day also crosses a year boundary.
    clock->SetLocal(2026, 12, 31, 9, 0, 0);
    WriteResource("GameData/DailySongList", Encrypt(DailyList()));
    PlayerLocalData::InitData();
  }

  // A new application start: the manager is made again from the store.
  ChallengeManager* Restart() {
    // Instance() would create a manager just to destroy it, hence the check. Pointers fetched
    // before a restart are dead afterwards and must be fetched again.
    if (ChallengeManager::HasInstance()) {
      engine().world().DestroyImmediate(ChallengeManager::Instance()->gameObject());
    }
    return ChallengeManager::Instance();
  }
  // Not a plain read: on a later day this call moves the song on and stores the new index.
  int TodayId() { return ChallengeManager::Instance()->GetTodaySong()->SongID; }
  // Works on the song of the current day and dereferences its level, so the difficulty must exist
  // there. Normal and endless do for all three songs; hard only for the second.
  void SetStars(const std::string& difficulty, int stars) {
    SongData::SetLevelStar(*ChallengeManager::Instance()->GetTodayLevel(difficulty), stars);
  }

  std::shared_ptr<engine::ManualWallClock> clock;
};

TEST_F(ChallengeManagerTest, LoadsEveryLevelAsDailyAndOneNormalLevelPerSong) {
  ChallengeManager* challenge = ChallengeManager::Instance();
  ASSERT_EQ(challenge->SongDataList.size(), 7u);
  for (const SongDataPtr& level : challenge->SongDataList) EXPECT_TRUE(level->isDailySong);
  const auto& songs = challenge->GetAllSongList();
  ASSERT_EQ(songs.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Song ids count from 1, list positions from 0.
    EXPECT_EQ(songs[i]->SongID, 1 + i);
    EXPECT_EQ(songs[i]->listIndex, i);
  }
  ASSERT_EQ(challenge->GetLevelListBySongID(2).size(), 3u);
  EXPECT_EQ(challenge->GetLevelListBySongID(2)[2]->Difficulty, "endless");
  EXPECT_EQ(challenge->GetLevelDataByLevelID(3005003)->SongID, 3);
  EXPECT_EQ(challenge->GetLevelDataByLevelID(42), nullptr);
  EXPECT_EQ(challenge->gameObject()->name(), "ChallengeManager");
}

TEST_F(ChallengeManagerTest, SongMovesOnAtMidnightAcrossTheYearAndNotWithinADay) {
  // First start: index -1 and a 1970 time give the first song.
  EXPECT_EQ(TodayId(), 1);
  EXPECT_EQ(ChallengeManager::Instance()->GetTodaySongIdx(), 0);
  clock->SetLocal(2026, 12, 31, 23, 59, 59);
  EXPECT_EQ(TodayId(), 1);
  // The index and its day come back from the store, so a restart on the same day does not count as
  // a step.
  Restart();
  EXPECT_EQ(TodayId(), 1);
  clock->SetLocal(2027, 1, 1, 0, 0, 0);
  EXPECT_EQ(TodayId(), 2);
  clock->SetLocal(2027, 1, 1, 18, 0, 0);
  EXPECT_EQ(TodayId(), 2);
  // Days on which nobody looked are not counted: one step per day looked at.
  clock->SetLocal(2027, 1, 9, 8, 0, 0);
  EXPECT_EQ(TodayId(), 3);
  // The last song is followed by the first.
  clock->SetLocal(2027, 1, 10, 8, 0, 0);
  EXPECT_EQ(TodayId(), 1);
  // A clock set back keeps today's song.
  clock->SetLocal(2027, 1, 5, 8, 0, 0);
  EXPECT_EQ(TodayId(), 1);
}

TEST_F(ChallengeManagerTest, DamagedStoredDayBookkeepingFallsBackToTheFirstSong) {
  ChallengeManager* challenge = ChallengeManager::Instance();
  // Below the range, above it, and the largest int, where adding one for the next day would
  // overflow.
  for (int storedIdx : {-7, 99, std::numeric_limits<int>::max()}) {
    challenge->SetTodaySongIdx(storedIdx);
    // Both values are damaged in each round, because asking for the song puts the index back to 0.
    engine::KeyValueStore::Get().SetString(ChallengeManager::kSongTimeKey, "not a date");
    EXPECT_EQ(TodayId(), 1) << storedIdx;
    EXPECT_EQ(challenge->GetTodaySongIdx(), 0);
  }
}

TEST_F(ChallengeManagerTest, EachRewardIsPaidOncePerSongAndOnlyAtThreeStars) {
  ChallengeManager* challenge = ChallengeManager::Instance();
  PlayerLocalData::SetCoin(100);
  SetStars("normal", 2);
  EXPECT_EQ(challenge->TakeReward(0), Result::NotEarned);
  EXPECT_EQ(challenge->TakeReward(1), Result::NotEarned);
  // There is no reward 5; an index out of range is answered like an unearned one and pays nothing.
  EXPECT_EQ(challenge->TakeReward(5), Result::NotEarned);
  EXPECT_EQ(PlayerLocalData::Coin(), 100);

  SetStars("normal", 3);
  EXPECT_EQ(challenge->TakeReward(0), Result::Taken);
  EXPECT_EQ(challenge->TakeReward(0), Result::AlreadyTaken);
  // The normal reward is 20 coins and the endless one 50: 100 + 20 = 120 here, then 170 below.
  EXPECT_EQ(PlayerLocalData::Coin(), 120);
  SetStars("endless", 3);
  EXPECT_EQ(challenge->TakeReward(1), Result::Taken);
  Restart();
  EXPECT_EQ(ChallengeManager::Instance()->TakeReward(1), Result::AlreadyTaken);
  EXPECT_EQ(ChallengeManager::Instance()->TakeReward(0), Result::AlreadyTaken);
  EXPECT_EQ(PlayerLocalData::Coin(), 170);

  // The next day's song starts with both flags clear; the stars stay with its own levels.
  clock->SetLocal(2027, 1, 1, 10, 0, 0);
  // This call makes the day change, so it has to come before the flags are read.
  EXPECT_EQ(TodayId(), 2);
  EXPECT_FALSE(ChallengeManager::Instance()->AcieveHaveGet(0));
  EXPECT_FALSE(ChallengeManager::Instance()->AcieveHaveGet(1));
  EXPECT_EQ(ChallengeManager::Instance()->TakeReward(0), Result::NotEarned);
  EXPECT_EQ(PlayerLocalData::Coin(), 170);
}

TEST_F(ChallengeManagerTest, SongComingRoundAgainWithThreeStarsCanBeRewardedAtOnce) {
  SetStars("normal", 3);
  EXPECT_EQ(ChallengeManager::Instance()->TakeReward(0), Result::Taken);
  // Each day has to be asked for, since skipped days are not counted: the songs go 2, 3 and back
  // to 1.
  for (int day = 1; day <= 3; ++day) {
    clock->SetLocal(2027, 1, day, 10, 0, 0);
    ChallengeManager::Instance()->GetTodaySong();
  }
  EXPECT_EQ(TodayId(), 1);
  EXPECT_TRUE(ChallengeManager::Instance()->HaveGetReward());
  EXPECT_EQ(ChallengeManager::Instance()->TakeReward(0), Result::Taken);
}

TEST_F(ChallengeManagerTest, RedDotShowsExactlyWhileAnEarnedRewardWaits) {
  ChallengeManager* challenge = ChallengeManager::Instance();
  EXPECT_FALSE(challenge->HaveGetReward());
  SetStars("endless", 3);
  EXPECT_TRUE(challenge->HaveGetReward());
  // Taking the reward sets its flag, which puts the dot out although the three stars remain.
  challenge->TakeReward(1);
  EXPECT_FALSE(challenge->HaveGetReward());
  SetStars("normal", 3);
  EXPECT_TRUE(challenge->HaveGetReward());
  challenge->TakeReward(0);
  EXPECT_FALSE(challenge->HaveGetReward());
  // Asking for the dot on a new day moves the song on: song 2 has no stars yet.
  clock->SetLocal(2027, 1, 1, 0, 0, 1);
  EXPECT_FALSE(challenge->HaveGetReward());
  EXPECT_EQ(challenge->GetTodaySongIdx(), 1);
}

TEST_F(ChallengeManagerTest, DownloadedListIsPreferredAndARefusedOneLeavesTheBuiltInListAtOnce) {
  const std::string downloaded = GameConfig::dailySongPatch();
  // A readable downloaded list is the one used: two songs here against the built-in three.
  Json two = Json::parse(DailyList());
  // Four rows stay: both levels of song 1, and the normal and hard levels of song 2.
  two.erase(two.begin() + 4, two.end());
  WriteFile(downloaded, Encrypt(two.dump()));
  EXPECT_EQ(Restart()->SongDataList.size(), 4u);

  engine::Log::ToFile(dataDir());
  Json many = Json::array();
  // One record more than the limit of 4000, all copies of the first.
  for (int i = 0; i < 4001; ++i) many.push_back(Json::parse(DailyList())[0]);
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;  // in the log line of the refusal
  };
  const Case cases[] = {
      {"cut short", Encrypt(DailyList()).substr(0, 20), "refused"},
      {"over the size limit", std::string((4u << 20) + 1, 'A'), "more than the 4194304 it may have"},
      {"too many records", Encrypt(many.dump()), "4001 records, more than the 4000 it may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, as the refusal before it deleted the file. The list is read when
    // the manager is made, so the restart follows.
    WriteFile(downloaded, c.bytes);
    ChallengeManager* challenge = Restart();
    EXPECT_EQ(challenge->SongDataList.size(), 7u) << "the built-in list serves this very start";
    ASSERT_NE(challenge->GetTodaySong(), nullptr);
    EXPECT_EQ(challenge->GetTodaySong()->SongName, "Daily1");
    EXPECT_FALSE(engine::FileSystem::Exists(downloaded)) << "deleted, so the next start fetches it again";
    // Lines still buffered would be missing from the file read next.
    engine::Log::Flush();
    const std::string log = engine::FileSystem::ReadText(dataDir() / "temposight.log").value_or("");
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("the downloaded daily list was refused and deleted; the built-in one serves"), std::string::npos);
    // With the refused file gone, a further start also gets the seven built-in levels.
    EXPECT_EQ(Restart()->SongDataList.size(), 7u);
  }
}

}  // namespace
