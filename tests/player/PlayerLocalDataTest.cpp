/*
 * Checks the player's saved profile: defaults, clamping, store keys, date gates, the trial theme
 * and the choice of the next song. Values set through PlayerLocalData are compared with the
 * engine's key-value store, and sometimes written there directly, to tell the copy in memory from
 * what is stored. InitData either writes the defaults or loads the stored profile, depending on
 * the first-start key. A manual clock moves time for the date gates, and a small song list written
 * as resources feeds the tests for the next song.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "content/ContentFixture.h"
#include "content/DataManager.h"
#include "engine/io/KeyValueStore.h"
#include "player/PlayerLocalData.h"

namespace {

using namespace std::chrono_literals;
using Json = VorniskTools::JsonText::Value;

// Each test starts at noon on 15 June 2026. The engine and the test share the clock, so moving
// clock_ changes the time the gates see without waiting.
class PlayerLocalDataTest : public ContentFixture {
 protected:
  PlayerLocalDataTest() : clock_(std::make_shared<engine::ManualWallClock>()) {
    engine().SetWallClock(clock_);
    clock_->SetLocal(2026, 6, 15, 12, 0, 0);
  }
  engine::KeyValueStore& store() { return engine().prefs(); }
  std::shared_ptr<engine::ManualWallClock> clock_;
};

TEST_F(PlayerLocalDataTest, NewProfileGetsTheDefaultsStoredAtOnce) {
  EXPECT_TRUE(PlayerLocalData::IsFirstEnterGame());
  PlayerLocalData::InitData();
  EXPECT_FALSE(PlayerLocalData::IsFirstEnterGame());
  // This key marks the profile as set up. InitData writes it, and while it is missing the profile
  // counts as new.
  EXPECT_EQ(store().GetInt("firstEnterGame"), 1);
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
  EXPECT_EQ(PlayerLocalData::Vibration(), 20);
  EXPECT_FLOAT_EQ(PlayerLocalData::Sensitivity(), 0.0f);
  EXPECT_FLOAT_EQ(PlayerLocalData::BgmVolume(), 0.5f);
  EXPECT_FLOAT_EQ(PlayerLocalData::SoundsVolume(), 0.5f);
  EXPECT_TRUE(PlayerLocalData::IsFirstPlay());
  EXPECT_EQ(PlayerLocalData::TrialThemeNum(), 0);
  EXPECT_EQ(PlayerLocalData::GetSelectThemes(), (std::vector<int>{3, 7}));
  // Themes 3 and 7 come unlocked and selected; 2, 4, 5 and 6 start locked.
  for (int id = 2; id <= 7; ++id) EXPECT_EQ(PlayerLocalData::GetThemeUnlock(id), id == 3 || id == 7) << id;
  // Stored, not only in memory.
  EXPECT_EQ(store().GetInt("PlayerVibration"), 20);
  EXPECT_FLOAT_EQ(store().GetFloat("PlayerBgmVolume"), 0.5f);
  EXPECT_EQ(store().GetInt("PlayerIsFirstPlay"), 1);
  EXPECT_EQ(store().GetInt("PlayerThemeUnlock3"), 1);
  EXPECT_EQ(store().GetInt("PlayerSelectTheme7"), 1);
  // InitData does not write this key for a new profile.
  EXPECT_FALSE(store().HasKey("BattleGameNum"));
  // Keys kept only in the store read as their defaults.
  EXPECT_TRUE(PlayerLocalData::ShowShopRed());
  EXPECT_FALSE(PlayerLocalData::IsRate());
  EXPECT_FALSE(PlayerLocalData::IsAcceptProctol());
  EXPECT_EQ(PlayerLocalData::GetUserId(), "");
  EXPECT_EQ(PlayerLocalData::GetPlayingSongIdx(), 0);
}

TEST_F(PlayerLocalDataTest, LaterStartReadsTheStoredProfile) {
  PlayerLocalData::InitData();
  PlayerLocalData::SetCoin(450);
  PlayerLocalData::SetVibration(70);
  PlayerLocalData::SetSensitivity(0.25f);
  PlayerLocalData::SetIsFirstPlay(false);
  PlayerLocalData::SetBattleGameNum(4);
  PlayerLocalData::SetBattleGameNumWin(1);
  store().SetInt("PlayerStar", 33);  // written by another path, say a restored save
  PlayerLocalData::SetCoin(1);       // memory changes, then a restart reads the store again
  // Memory now holds 1 and the store 450. Coin() can return 450 only if the second InitData reads
  // the store.
  store().SetInt("PlayerCoin", 450);
  PlayerLocalData::InitData();
  EXPECT_EQ(PlayerLocalData::Coin(), 450);
  EXPECT_EQ(PlayerLocalData::PlayerStar(), 33);
  EXPECT_EQ(PlayerLocalData::Vibration(), 70);
  EXPECT_FLOAT_EQ(PlayerLocalData::Sensitivity(), 0.25f);
  EXPECT_FALSE(PlayerLocalData::IsFirstPlay());
  EXPECT_EQ(PlayerLocalData::BattleGameNum(), 4);
  EXPECT_EQ(PlayerLocalData::BattleGameNumWin(), 1);
  // Wiping the first-start key rebuilds the defaults over the existing values.
  store().DeleteKey("firstEnterGame");
  PlayerLocalData::InitData();
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
  EXPECT_EQ(PlayerLocalData::Vibration(), 20);
}

TEST_F(PlayerLocalDataTest, SettersClampToTheirRanges) {
  PlayerLocalData::InitData();
  // Plain function pointers let one loop test several settings. Each case compares the getter and
  // the store, as the clamped value must be the one saved and not just the one shown.
  struct IntCase {
    void (*set)(int);
    int (*get)();
    const char* key;
    int given;
    int kept;
  };
  // Coins have a floor of 0 but keep 99999, while vibration is held to 0 to 100, so 250 becomes
  // 100.
  const IntCase ints[] = {
      {PlayerLocalData::SetCoin, PlayerLocalData::Coin, "PlayerCoin", -30, 0},
      {PlayerLocalData::SetCoin, PlayerLocalData::Coin, "PlayerCoin", 99999, 99999},
      {PlayerLocalData::SetVibration, PlayerLocalData::Vibration, "PlayerVibration", -1, 0},
      {PlayerLocalData::SetVibration, PlayerLocalData::Vibration, "PlayerVibration", 250, 100},
  };
  for (const IntCase& c : ints) {
    c.set(c.given);
    EXPECT_EQ(c.get(), c.kept) << c.key << " " << c.given;
    EXPECT_EQ(store().GetInt(c.key), c.kept) << c.key << " " << c.given;
  }
  struct FloatCase {
    void (*set)(float);
    float (*get)();
    const char* key;
    float given;
    float kept;
  };
  // Volumes and sensitivity are held to 0 to 1: 1.5 becomes 1, -0.2 becomes 0, and 0.75 passes
  // unchanged.
  const FloatCase floats[] = {
      {PlayerLocalData::SetBgmVolume, PlayerLocalData::BgmVolume, "PlayerBgmVolume", 1.5f, 1.0f},
      {PlayerLocalData::SetSoundsVolume, PlayerLocalData::SoundsVolume, "PlayerSoundsVolume", -0.2f, 0.0f},
      {PlayerLocalData::SetSensitivity, PlayerLocalData::Sensitivity, "PlayerSensitivity", 2.0f, 1.0f},
      {PlayerLocalData::SetSensitivity, PlayerLocalData::Sensitivity, "PlayerSensitivity", 0.75f, 0.75f},
  };
  for (const FloatCase& c : floats) {
    c.set(c.given);
    EXPECT_FLOAT_EQ(c.get(), c.kept) << c.key << " " << c.given;
    EXPECT_FLOAT_EQ(store().GetFloat(c.key), c.kept) << c.key << " " << c.given;
  }
}

TEST_F(PlayerLocalDataTest, KeysJoinTheDecimalIdWithoutSeparator) {
  // The id comes first in the unlock key, "1001UnlockSong", and last in the theme keys, such as
  // "SetThemeVideoTimes4". Existing saves depend on these spellings, so changing one loses the
  // value stored under it.
  PlayerLocalData::UnlockSong(1001);
  PlayerLocalData::SetThemeVideoTimes(4, 2);
  PlayerLocalData::SetThemeStarVideo(2, 9);
  // InitData has not run here, so no theme is selected by default. Theme 3 is switched on and off
  // again, and the list comes back in rising order, 5 before 7, although 7 was set first.
  PlayerLocalData::SetSelectTheme(7, true);
  PlayerLocalData::SetSelectTheme(3, true);
  PlayerLocalData::SetSelectTheme(3, false);
  PlayerLocalData::SetSelectTheme(5, true);
  EXPECT_EQ(store().GetInt("1001UnlockSong"), 1);
  EXPECT_EQ(store().GetInt("SetThemeVideoTimes4"), 2);
  EXPECT_EQ(store().GetInt("PlayerThemeStarVideo2"), 9);
  EXPECT_EQ(PlayerLocalData::GetThemeVideoTimes(4), 2);
  EXPECT_EQ(PlayerLocalData::GetThemeStarVideo(2), 9);
  EXPECT_EQ(PlayerLocalData::GetSelectThemes(), (std::vector<int>{5, 7}));
  // A default SongData counts as unlocked, though the only unlock stored here is for 1001.
  EXPECT_TRUE(PlayerLocalData::IsSongUnlock(SongData{}));
}

TEST_F(PlayerLocalDataTest, DailyGateOpensOnANewCalendarDayAcrossTheYearEnd) {
  // Never handled: the default date lies in 1970.
  EXPECT_TRUE(PlayerLocalData::CanShowDaily());
  // The gate compares calendar days, not elapsed hours: handled at 23:59:58, it opens three
  // seconds later at 00:00:01. Asking only whether the day of the year has grown would fail here,
  // as it drops from 365 to 1.
  clock_->SetLocal(2026, 12, 31, 23, 59, 58);
  PlayerLocalData::SetDailyTime(clock_->Now());
  EXPECT_FALSE(PlayerLocalData::CanShowDaily());
  clock_->SetLocal(2026, 12, 31, 23, 59, 59);
  EXPECT_FALSE(PlayerLocalData::CanShowDaily());
  clock_->SetLocal(2027, 1, 1, 0, 0, 1);
  EXPECT_TRUE(PlayerLocalData::CanShowDaily());
  PlayerLocalData::SetDailyTime(clock_->Now());
  // Almost 24 hours after it was handled the gate is still closed, because the date is the same.
  clock_->SetLocal(2027, 1, 1, 23, 59, 0);
  EXPECT_FALSE(PlayerLocalData::CanShowDaily());
  // The stored text gives back the instant with its seconds.
  clock_->SetLocal(2027, 1, 1, 0, 0, 1);
  EXPECT_EQ(PlayerLocalData::GetDailyTime(), clock_->Now());
}

TEST_F(PlayerLocalDataTest, RateGateWaitsMoreThan48HoursAndClosesForGoodOnceRated) {
  EXPECT_TRUE(PlayerLocalData::CanShowRate());
  // The wait runs across the year end, so arithmetic on day numbers alone would go wrong. It
  // counts elapsed time and the limit is strict: at exactly 48 hours the gate is closed, one
  // second later it is open.
  clock_->SetLocal(2026, 12, 30, 10, 0, 0);
  PlayerLocalData::SetShowRateTime(clock_->Now());
  const auto dismissed = clock_->Now();
  clock_->Set(dismissed + 47h);
  EXPECT_FALSE(PlayerLocalData::CanShowRate());
  clock_->Set(dismissed + 48h);
  EXPECT_FALSE(PlayerLocalData::CanShowRate());
  clock_->Set(dismissed + 48h + 1s);
  EXPECT_TRUE(PlayerLocalData::CanShowRate());
  clock_->Set(dismissed + 49h);  // 1 January 2027, 11:00
  EXPECT_TRUE(PlayerLocalData::CanShowRate());
  // The waiting time is already over here, so the rated flag alone closes the gate.
  PlayerLocalData::SetRate(1);
  EXPECT_FALSE(PlayerLocalData::CanShowRate());
}

TEST_F(PlayerLocalDataTest, DateTimeTextRoundTripsAndTheDefaultIsLocalEpoch) {
  // tm_year counts from 1900, so 70 is 1970, and tm_mon stays 0 for January. tm_mday counts from
  // 1; left at 0 it would mean the last day of December 1969.
  std::tm epoch{};
  epoch.tm_year = 70;
  epoch.tm_mday = 1;
  EXPECT_EQ(PlayerLocalData::ParseDateTime(PlayerLocalData::kDefaultDateTime),
            engine::WallClock::FromLocal(epoch));
  // Month 13 and hour 25 must be refused, not carried over into the next year or day, and text
  // after the time that does not fit the format is refused too.
  for (const char* bad :
       {"", "yesterday", "2026-13-1 00:00:00", "2026-1-1 25:00:00", "2026-1-1 00:00:00 +01"}) {
    EXPECT_FALSE(PlayerLocalData::ParseDateTime(bad).has_value()) << bad;
  }
  // The hour repeated when clocks go back still reads back as the same instant.
  const char* savedTz = std::getenv("TZ");
  // The text is copied because setenv can make the pointer from getenv invalid. Afterwards the
  // pointer only tells whether TZ was set at all.
  const std::string saved = savedTz ? savedTz : "";
  // In this POSIX form CET-1 means one hour ahead of UTC. Summer time ends on the last Sunday of
  // October at 03:00, when clocks go back to 02:00; tzset makes the C library take up the new
  // rule.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const auto firstPass =
      std::chrono::system_clock::from_time_t(1792890000 - 1800);  // 02:30 CEST, 25 October 2026
  const auto secondPass = firstPass + 1h;                         // 02:30 CET
  // The third time is 3 h 25 min 45 s after the first, past the change, and has odd seconds. The
  // checks up to the restore are EXPECTs on purpose of order: an ASSERT that failed would return
  // and leave this time zone set for later tests.
  for (auto t : {firstPass, secondPass, firstPass + 12345s}) {
    const std::string text = PlayerLocalData::FormatDateTime(t);
    EXPECT_EQ(PlayerLocalData::ParseDateTime(text), t) << text;
  }
  // Both instants show 02:30 on a local clock, so the text must hold more than the local time to
  // keep them apart.
  EXPECT_NE(PlayerLocalData::FormatDateTime(firstPass), PlayerLocalData::FormatDateTime(secondPass));
  if (savedTz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(PlayerLocalDataTest, DamagedStoredDateReadsAsNeverHandled) {
  clock_->SetLocal(2026, 3, 1, 9, 0, 0);
  // Text that cannot be parsed must count as a date long past, not as today; otherwise a damaged
  // save would keep both gates closed.
  store().SetString("DailyTime", "garbage");
  store().SetString("ShowRateTime", "garbage");
  EXPECT_TRUE(PlayerLocalData::CanShowDaily());
  EXPECT_TRUE(PlayerLocalData::CanShowRate());
}

TEST_F(PlayerLocalDataTest, TrialThemeOfferAppearsOnceAndTheTrialLastsThreeGames) {
  PlayerLocalData::InitData();
  // The first game of the trial song shows the theme before the offer.
  EXPECT_TRUE(PlayerLocalData::DeUseTrialTheme("Windfall"));
  EXPECT_FALSE(PlayerLocalData::DeUseTrialTheme("Other"));
  EXPECT_FALSE(PlayerLocalData::CanShowTrialTheme("Other"));
  EXPECT_TRUE(PlayerLocalData::CanShowTrialTheme("Windfall"));
  // The flag is stored when the offer is granted, so asking is not free of effects: the first call
  // for the trial song returns true and the next returns false.
  EXPECT_EQ(store().GetInt("CanShowTrialTheme"), 1);
  EXPECT_FALSE(PlayerLocalData::CanShowTrialTheme("Windfall"));
  EXPECT_FALSE(PlayerLocalData::DeUseTrialTheme("Windfall"));

  // The count starts at 1 and rises with each trial game: 1 to 2, 2 to 3, 3 to 4. At 4 the trial
  // is over, so the last three of the six calls return false and leave it at 4.
  PlayerLocalData::SetTrialThemeNum(1);  // the trial is taken
  int trialGames = 0;
  for (int i = 0; i < 6; ++i) trialGames += PlayerLocalData::DeUseTrialTheme("Other") ? 1 : 0;
  EXPECT_EQ(trialGames, 3);
  EXPECT_EQ(PlayerLocalData::TrialThemeNum(), 4);
  EXPECT_EQ(store().GetInt("TrialThemeNum"), 4);

  PlayerLocalData::SetTrialThemeNum(1);
  // Theme 5 is the one on trial. Once it is owned, no trial game is used up and the count stays at
  // 1.
  PlayerLocalData::SetThemeUnlock(5, true);
  EXPECT_FALSE(PlayerLocalData::DeUseTrialTheme("Other"));
  EXPECT_FALSE(PlayerLocalData::DeUseTrialTheme("Windfall"));
  EXPECT_EQ(PlayerLocalData::TrialThemeNum(), 1);
}

TEST_F(PlayerLocalDataTest, OwnedTrialThemeIsNeverOffered) {
  PlayerLocalData::InitData();
  // No offer has been made yet in this profile, so it is owning the theme that refuses both calls,
  // not the stored offer flag.
  PlayerLocalData::SetThemeUnlock(5, true);
  EXPECT_FALSE(PlayerLocalData::CanShowTrialTheme("Windfall"));
  EXPECT_FALSE(PlayerLocalData::DeUseTrialTheme("Windfall"));
}

TEST(PlayerLocalDataEngineTest, MirroredValuesBelongToTheirEngine) {
  {
    // The inner scope ends the first engine before the second starts. Its 500 and 80 must go with
    // it and not live on in static memory.
    engine::Engine first;
    PlayerLocalData::SetCoin(500);
    PlayerLocalData::SetVibration(80);
    EXPECT_EQ(PlayerLocalData::Coin(), 500);
  }
  engine::Engine second;
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
  // Vibration reads 0 here, not the default 20, because the defaults arrive only with InitData.
  EXPECT_EQ(PlayerLocalData::Vibration(), 0);
  PlayerLocalData::InitData();
  EXPECT_EQ(PlayerLocalData::Vibration(), 20);
}

// Adds a small song list to the profile tests. The resources are written in SetUp, before a test
// first asks for song data.
class NextSongTest : public PlayerLocalDataTest {
 protected:
  void SetUp() override {
    WriteResource("GameData/PathWeight", R"([["Path1",1,0,0,0,"0"]])");
    // Three songs; song 2 has a hard and an endless level after its normal one.
    Json list = Json::array();
    for (const auto& [id, name, difficulty] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"1001", "A", "normal"},
                                                                        {"1002", "B", "normal"},
                                                                        {"2002", "B", "hard"},
                                                                        {"4002", "B", "endless"},
                                                                        {"1003", "C", "normal"}}) {
      // Fields not set keep their defaults. Values() gives the record as a row, so each song
      // becomes an array inside the list's array, and the whole text is encrypted before it is
      // written.
      SongRecord r;
      r.levelID = id;
      r.songName = name;
      r.difficulty = difficulty;
      Json element = Json::array();
      for (const auto& v : r.Values()) element.push_back(v);
      list.push_back(element);
    }
    WriteResource("GameData/SongList_v2", Encrypt(list.dump()));
  }
  // The level must be in the list above, as the lookup's result is used without a check for null.
  void Stars(int levelID, int stars) {
    SongData::SetLevelStar(*DataManager::Instance()->GetLevelDataByLevelID(levelID), stars);
  }
};

TEST_F(NextSongTest, AfterAGameTheNextSongsFirstLevelIsOffered) {
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongData(0)->LevelID, 1002);
  // Positions count songs, not levels: after B at position 1 comes 1003, past B's hard and endless
  // levels.
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongData(1)->LevelID, 1003);
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongData(2)->LevelID, 1003);   // the last song stays
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongData(17)->LevelID, 1003);  // a stale position stays inside
}

TEST_F(NextSongTest, MainMenuOffersTheFirstLevelShortOfThreeStars) {
  // The menu reads the position back from the profile, and the search starts at that song.
  PlayerLocalData::SetPlayingSongIdx(1);
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongDataMain(PlayerLocalData::GetPlayingSongIdx())->LevelID, 1002);
  Stars(1002, 3);
  // The hard level is skipped; the endless one counts.
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongDataMain(1)->LevelID, 4002);
  Stars(4002, 3);
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongDataMain(1)->LevelID, 1003);
  Stars(1003, 3);
  // Level 2002 still has no stars; as a hard level it does not keep the list from counting as
  // finished.
  Stars(1001, 3);
  // Everything at three stars: the song at the given position.
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongDataMain(1)->LevelID, 1002);
  EXPECT_EQ(PlayerLocalData::GetNextPlaySongDataMain(0)->LevelID, 1001);
}

}  // namespace
