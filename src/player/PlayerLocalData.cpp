/*
 * Keeps the player's profile in the key-value store, with part of it mirrored in memory. Getters
 * of mirrored values answer from memory alone, so InitData has to run before them; their setters
 * write both places. The remaining values go straight to the store under a key built from a name
 * and often an id. Changes to coins and battle counts are also reported to SyncRecord as
 * differences, which the Adopt methods leave out. Times are stored as text and parsed back for the
 * rating and daily gates.
 */
#include "player/PlayerLocalData.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "player/SyncRecord.h"

namespace {

constexpr int kFirstThemeID = 2;
// Theme ids run without gaps from 2, so both ends are included: with 6 themes the last id would be
// 7.
constexpr int kLastThemeID = kFirstThemeID + GameConfig::maxTheme - 1;
constexpr int kSecondStartingTheme = 7;
constexpr int kFullStars = 3;
constexpr int kTrialGames = 3;
const std::string kTrialSongName = "Windfall";
constexpr auto kRateInterval = std::chrono::hours(48);

engine::KeyValueStore& Store() { return engine::KeyValueStore::Get(); }
engine::WallClock::TimePoint Now() { return engine::Engine::Get().wallClock().Now(); }

// Only a stored 1 reads as true; the fallback matters just while the key is absent.
bool GetFlag(const std::string& key, bool fallback = false) {
  return Store().GetInt(key, fallback ? 1 : 0) == 1;
}
void SetFlag(const std::string& key, bool value) { Store().SetInt(key, value ? 1 : 0); }

float ClampFloat(float value, float low, float high) {
  // Every comparison with NaN is false, so clamp would hand it back unchanged and it would reach
  // the store.
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

}  // namespace

// The mirrored values belong to the running engine, so a fresh engine (a test's) starts from a
// clean profile instead of inheriting the last one's memory.
struct PlayerLocalData::Memory : engine::EngineSystem {
  int playerStar = 0;
  int coin = 0;
  float bgmVolume = 0.0f;
  float soundsVolume = 0.0f;
  int vibration = 0;
  float sensitivity = 0.0f;
  bool isFirstPlay = false;
  int trialThemeNum = 0;
  int battleGameNum = 0;
  int battleGameNumWin = 0;
};

PlayerLocalData::Memory& PlayerLocalData::memory() { return engine::Engine::Get().System<Memory>(); }

// "yyyy-M-d HH:mm:ss" in local time, followed by the local offset from UTC so that the hour
// repeated when clocks go back reads back as the same instant. Texts without the offset (the
// default) read as local time.
std::string PlayerLocalData::FormatDateTime(TimePoint time) {
  const std::tm t = engine::WallClock::ToLocal(time);
  const long offset = t.tm_gmtoff;
  // The sign is taken off first so that the hour and minute parts are not both negative: -12600
  // seconds becomes 3 hours and 30 minutes, written "-0330".
  const long magnitude = offset < 0 ? -offset : offset;
  return fmt::format("{}-{}-{} {:02}:{:02}:{:02} {}{:02}{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+', magnitude / 3600,
                     (magnitude % 3600) / 60);
}

std::optional<PlayerLocalData::TimePoint> PlayerLocalData::ParseDateTime(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
  // The %n stores how many characters were read and is not counted among the conversions, hence 6
  // for seven arguments.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &year, &month, &day, &hour, &minute, &second,
                  &consumed) != 6) {
    return std::nullopt;
  }
  // sscanf accepts any integers, so the ranges are checked here; second 60 is let in because a tm
  // allows for a leap second.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60) {
    return std::nullopt;
  }
  std::tm t = engine::WallClock::MakeTm(year, month, day, hour, minute, second);
  const std::string rest = text.substr(static_cast<size_t>(consumed));
  if (rest.empty()) return engine::WallClock::FromLocal(t);
  char sign = 0;
  int hours = 0, minutes = 0, tail = 0;
  // The widths split "0330" into 3 and 30. The tail has to reach the end of the text, so anything
  // after the offset makes the whole text unreadable.
  if (std::sscanf(rest.c_str(), " %c%2d%2d%n", &sign, &hours, &minutes, &tail) != 3 ||
      static_cast<size_t>(tail) != rest.size() || (sign != '+' && sign != '-')) {
    return std::nullopt;
  }
  // timegm reads the fields as UTC, so the offset is subtracted to get the instant: 10:00:00 +0200
  // loses 7200 seconds and becomes 08:00 UTC.
  const long offset = (sign == '-' ? -1 : 1) * (hours * 3600L + minutes * 60L);
  return std::chrono::system_clock::from_time_t(timegm(&t) - offset);
}

PlayerLocalData::TimePoint PlayerLocalData::ReadDateTime(const std::string& key) {
  // A missing key takes the default text and passes quietly; the warning below is for text that is
  // present but does not parse.
  const std::string text = Store().GetString(key, kDefaultDateTime);
  if (auto parsed = ParseDateTime(text)) return *parsed;
  // A damaged text must not break the gate: it reads as never handled.
  engine::Log::Warnf("Player", "unreadable date-time under {}, using the default", key);
  // Dereferenced without a check, so kDefaultDateTime must stay in a form that ParseDateTime
  // accepts.
  return *ParseDateTime(kDefaultDateTime);
}

// Fills the mirror at the start, by writing the starting profile on a first launch or by reading
// the stored one otherwise.
void PlayerLocalData::InitData() {
  Memory& m = memory();
  // Runs before SetFirstEnterGame changes the answer it is given, and before SetCoin below reports
  // to SyncRecord.
  SyncRecord::Start(IsFirstEnterGame());
  if (IsFirstEnterGame()) {
    SetFirstEnterGame();
    // A new player starts with two themes, each both unlocked and selected; the two flags are
    // stored separately and neither implies the other.
    for (int theme : {GameConfig::deThemeID, kSecondStartingTheme}) {
      SetThemeUnlock(theme, true);
      SetSelectTheme(theme, true);
    }
    // Assigned directly, so no battle is counted in SyncRecord and no key is written; an absent
    // key reads as 0 on the next launch.
    m.battleGameNum = 0;
    m.battleGameNumWin = 0;
    // Goes through the counting setter, so with no coins stored yet the starting amount is
    // reported as coins received.
    SetCoin(GameConfig::defaultCoin);
    SetSensitivity(GameConfig::deSensitivity);
    SetVibration(GameConfig::deVibration);
    SetPlayerStar(0);
    SetBgmVolume(GameConfig::deBgmVolume);
    SetSoundsVolume(GameConfig::deSoundsVolume);
    SetIsFirstPlay(true);
    SetTrialThemeNum(0);
    return;
  }
  // Read straight into the mirror, since the setters would write each value back to where it came
  // from. A key that is absent gives zero or false here, not the GameConfig default used on a
  // first launch.
  m.coin = Store().GetInt("PlayerCoin", 0);
  m.playerStar = Store().GetInt("PlayerStar", 0);
  m.sensitivity = Store().GetFloat("PlayerSensitivity", 0.0f);
  m.vibration = Store().GetInt("PlayerVibration", 0);
  m.bgmVolume = Store().GetFloat("PlayerBgmVolume", 0.0f);
  m.soundsVolume = Store().GetFloat("PlayerSoundsVolume", 0.0f);
  m.isFirstPlay = Store().GetInt("PlayerIsFirstPlay", 0) == 1;
  m.trialThemeNum = Store().GetInt("TrialThemeNum", 0);
  m.battleGameNumWin = Store().GetInt("BattleGameNumWin", 0);
  m.battleGameNum = Store().GetInt("BattleGameNum", 0);
}

int PlayerLocalData::PlayerStar() { return memory().playerStar; }
void PlayerLocalData::SetPlayerStar(int value) {
  memory().playerStar = value;
  Store().SetInt("PlayerStar", value);
}

int PlayerLocalData::Coin() { return memory().coin; }
void PlayerLocalData::SetCoin(int value) {
  // Read before AdoptCoin overwrites it, because the reported change is measured against the
  // stored amount.
  const int held = Store().GetInt("PlayerCoin", 0);
  AdoptCoin(value);
  // Uses the clamped amount, so only coins really held are counted: with 30 held, setting -20
  // leaves 0 and reports 30 spent. The wider type keeps the subtraction from overflowing.
  const int64_t change = int64_t{memory().coin} - held;
  if (change > 0) SyncRecord::Count(SaveLedger::kCoinIn, change);
  if (change < 0) SyncRecord::Count(SaveLedger::kCoinOut, -change);
}

// Replaces the balance without reporting a gain or a loss. SetCoin builds on it, so the floor of 0
// holds on both paths.
void PlayerLocalData::AdoptCoin(int value) {
  memory().coin = std::max(value, 0);
  Store().SetInt("PlayerCoin", memory().coin);
}

float PlayerLocalData::BgmVolume() { return memory().bgmVolume; }
void PlayerLocalData::SetBgmVolume(float value) {
  // The store gets the clamped value from the mirror, so both hold the same number after a set.
  memory().bgmVolume = ClampFloat(value, 0.0f, 1.0f);
  Store().SetFloat("PlayerBgmVolume", memory().bgmVolume);
}

float PlayerLocalData::SoundsVolume() { return memory().soundsVolume; }
void PlayerLocalData::SetSoundsVolume(float value) {
  memory().soundsVolume = ClampFloat(value, 0.0f, 1.0f);
  Store().SetFloat("PlayerSoundsVolume", memory().soundsVolume);
}

int PlayerLocalData::Vibration() { return memory().vibration; }
void PlayerLocalData::SetVibration(int value) {
  memory().vibration = std::clamp(value, 0, GameConfig::maxVibration);
  Store().SetInt("PlayerVibration", memory().vibration);
}

float PlayerLocalData::Sensitivity() { return memory().sensitivity; }
void PlayerLocalData::SetSensitivity(float value) {
  memory().sensitivity = ClampFloat(value, 0.0f, GameConfig::maxSensitivity);
  Store().SetFloat("PlayerSensitivity", memory().sensitivity);
}

bool PlayerLocalData::IsFirstPlay() { return memory().isFirstPlay; }
void PlayerLocalData::SetIsFirstPlay(bool value) {
  memory().isFirstPlay = value;
  SetFlag("PlayerIsFirstPlay", value);
}

int PlayerLocalData::TrialThemeNum() { return memory().trialThemeNum; }
void PlayerLocalData::SetTrialThemeNum(int value) {
  memory().trialThemeNum = value;
  Store().SetInt("TrialThemeNum", value);
}

int PlayerLocalData::BattleGameNum() { return memory().battleGameNum; }
void PlayerLocalData::SetBattleGameNum(int value) {
  // The difference has to be taken before the store is overwritten: going from 5 to 6 reports 1,
  // and setting the same number again reports 0.
  SyncRecord::Count(SaveLedger::kBattles, int64_t{value} - Store().GetInt("BattleGameNum", 0));
  memory().battleGameNum = value;
  Store().SetInt("BattleGameNum", value);
}

int PlayerLocalData::BattleGameNumWin() { return memory().battleGameNumWin; }
void PlayerLocalData::SetBattleGameNumWin(int value) {
  // Same order as for the games played: count against the stored number first, then replace it.
  SyncRecord::Count(SaveLedger::kBattleWins, int64_t{value} - Store().GetInt("BattleGameNumWin", 0));
  memory().battleGameNumWin = value;
  Store().SetInt("BattleGameNumWin", value);
}

// Takes over both totals as they are; going through the setters would report the whole difference
// as battles played on top.
void PlayerLocalData::AdoptBattleGames(int num, int wins) {
  memory().battleGameNum = num;
  Store().SetInt("BattleGameNum", num);
  memory().battleGameNumWin = wins;
  Store().SetInt("BattleGameNumWin", wins);
}

// Every song counts as open, so the flag that UnlockSong stores plays no part in this answer.
bool PlayerLocalData::IsSongUnlock(const SongData&) { return true; }
void PlayerLocalData::UnlockSong(const SongData& sd) { UnlockSong(sd.LevelID); }
// The id comes first in this key, as in "12UnlockSong", unlike the theme keys. Stored profiles
// depend on that order, and the id is a level's, not a song's.
void PlayerLocalData::UnlockSong(int levelID) { SetFlag(std::to_string(levelID) + "UnlockSong", true); }

void PlayerLocalData::SetThemeUnlock(int id, bool unlock) {
  SetFlag("PlayerThemeUnlock" + std::to_string(id), unlock);
}
bool PlayerLocalData::GetThemeUnlock(int id) { return GetFlag("PlayerThemeUnlock" + std::to_string(id)); }
void PlayerLocalData::SetSelectTheme(int id, bool select) {
  SetFlag("PlayerSelectTheme" + std::to_string(id), select);
}
bool PlayerLocalData::GetSelectTheme(int id) { return GetFlag("PlayerSelectTheme" + std::to_string(id)); }

// Returns the ids in ascending order and looks only at the selection flags; whether a theme is
// unlocked is not checked.
std::vector<int> PlayerLocalData::GetSelectThemes() {
  std::vector<int> themes;
  for (int id = kFirstThemeID; id <= kLastThemeID; ++id) {
    if (GetSelectTheme(id)) themes.push_back(id);
  }
  return themes;
}

void PlayerLocalData::SetThemeVideoTimes(int id, int num) {
  // The key itself begins with "Set", and the getter below has to spell it the same way.
  Store().SetInt("SetThemeVideoTimes" + std::to_string(id), num);
}
int PlayerLocalData::GetThemeVideoTimes(int id) {
  return Store().GetInt("SetThemeVideoTimes" + std::to_string(id), 0);
}
void PlayerLocalData::SetThemeStarVideo(int themeID, int num) {
  Store().SetInt("PlayerThemeStarVideo" + std::to_string(themeID), num);
}
int PlayerLocalData::GetThemeStarVideo(int themeID) {
  return Store().GetInt("PlayerThemeStarVideo" + std::to_string(themeID), 0);
}

std::string PlayerLocalData::GetSongDifficulty(int songID) {
  return Store().GetString("SongDifficulty" + std::to_string(songID), "");
}

void PlayerLocalData::SetSongDifficulty(int songID, const std::string& difficulty) {
  const std::string key = "SongDifficulty" + std::to_string(songID);
  // An empty difficulty means no choice: the key is removed and the getter falls back to its empty
  // default.
  if (difficulty.empty()) {
    Store().DeleteKey(key);
  } else {
    Store().SetString(key, difficulty);
  }
}

int PlayerLocalData::GetPlayingSongIdx() { return Store().GetInt("PlaySongIdx", 0); }
void PlayerLocalData::SetPlayingSongIdx(int idx) { Store().SetInt("PlaySongIdx", idx); }

// A stored position may be stale after the catalogue shrank; it is kept inside the list rather
// than read past its end.
SongDataPtr PlayerLocalData::GetNextPlaySongData(int idx) {
  DataManager* data = DataManager::Instance();
  const auto& songs = data->GetAllSongList();
  if (songs.empty()) return nullptr;
  const int last = static_cast<int>(songs.size()) - 1;
  // At or past the end the last entry is returned as it stands. Leaving early also keeps idx + 1
  // below within the list and free of overflow.
  if (idx >= last) return songs[static_cast<size_t>(last)];
  // A negative position is raised to the first song: -5 gives index 0.
  const SongDataPtr& next = songs[static_cast<size_t>(std::max(idx + 1, 0))];
  const auto& levels = data->GetLevelListBySongID(next->SongID);
  // Prefers the first level listed for the song, and falls back to the list entry when the song
  // has no levels.
  return levels.empty() ? next : levels.front();
}

// Finds the next level still short of three stars, searching from the given song to the end of the
// list. It does not wrap round to earlier songs.
SongDataPtr PlayerLocalData::GetNextPlaySongDataMain(int idx) {
  DataManager* data = DataManager::Instance();
  const auto& songs = data->GetAllSongList();
  if (songs.empty()) return nullptr;
  idx = std::clamp(idx, 0, static_cast<int>(songs.size()) - 1);
  for (size_t i = static_cast<size_t>(idx); i < songs.size(); ++i) {
    const auto& levels = data->GetLevelListBySongID(songs[i]->SongID);
    for (size_t j = 0; j < levels.size(); ++j) {
      // Only a song's first level and its Endless ones are offered; other levels are passed over
      // even when they lack stars.
      const bool candidate = j == 0 || levels[j]->Difficulty == SongDifficulty::Endless;
      if (candidate && levels[j]->LevelStar < kFullStars) return levels[j];
    }
  }
  // Everything from here on has full stars, so the song at the clamped position is given again.
  return songs[static_cast<size_t>(idx)];
}

// Anything but a stored 1 counts as a first launch, which makes InitData write the starting
// profile over the old values.
bool PlayerLocalData::IsFirstEnterGame() { return Store().GetInt("firstEnterGame", 0) != 1; }
void PlayerLocalData::SetFirstEnterGame() { Store().SetInt("firstEnterGame", 1); }
int PlayerLocalData::GetNewSongNum() { return Store().GetInt("NewSongNum", 0); }
void PlayerLocalData::SetNewSongNum(int num) { Store().SetInt("NewSongNum", num); }
bool PlayerLocalData::IsAcceptProctol() { return GetFlag("IsAcceptProctol"); }
// Takes a number, but IsAcceptProctol reads it as a flag: only 1 means accepted. SetRate and
// IsRate work the same way.
void PlayerLocalData::SetAcceptProctol(int num) { Store().SetInt("IsAcceptProctol", num); }
bool PlayerLocalData::IsRate() { return GetFlag("IsRate"); }
void PlayerLocalData::SetRate(int num) { Store().SetInt("IsRate", num); }
// The fallback is true, so the mark shows on a new profile until it is switched off.
bool PlayerLocalData::ShowShopRed() { return GetFlag("ShowShopRed", true); }
void PlayerLocalData::SetShowShopRed(bool value) { SetFlag("ShowShopRed", value); }
int PlayerLocalData::GetSaveVersion() { return Store().GetInt("SaveVersion", 0); }
void PlayerLocalData::SetSaveVersion(int num) { Store().SetInt("SaveVersion", num); }
std::string PlayerLocalData::GetUserId() { return Store().GetString("PlayerUserId", ""); }
void PlayerLocalData::SetUserId(const std::string& id) { Store().SetString("PlayerUserId", id); }

bool PlayerLocalData::CanShowRate() {
  if (IsRate()) return false;
  // Measures elapsed time and needs strictly more than 48 hours; a profile with no stored time is
  // measured from the default date.
  return Now() - ReadDateTime("ShowRateTime") > kRateInterval;
}

void PlayerLocalData::SetShowRateTime(TimePoint time) {
  Store().SetString("ShowRateTime", FormatDateTime(time));
}

// Compares calendar days, not hours: handled at 23:59, it opens again at 00:01. A clock set back
// to an earlier day keeps it closed.
bool PlayerLocalData::CanShowDaily() { return engine::WallClock::LocalDate(Now()) > engine::WallClock::LocalDate(ReadDateTime("DailyTime")); }

void PlayerLocalData::SetDailyTime(TimePoint time) { Store().SetString("DailyTime", FormatDateTime(time)); }
PlayerLocalData::TimePoint PlayerLocalData::GetDailyTime() { return ReadDateTime("DailyTime"); }

// Answers true at most once while its flag stays stored, because a true answer sets that flag.
// Calling it just to look uses up the offer.
bool PlayerLocalData::CanShowTrialTheme(const std::string& songName) {
  if (songName != kTrialSongName || GetFlag("CanShowTrialTheme") ||
      GetThemeUnlock(GameConfig::trialThemeID)) {
    return false;
  }
  SetFlag("CanShowTrialTheme", true);
  return true;
}

// Decides whether this game uses the trial theme and counts the game when it does, so it should be
// called once per game.
bool PlayerLocalData::DeUseTrialTheme(const std::string& songName) {
  const bool themeOwned = GetThemeUnlock(GameConfig::trialThemeID);
  // Before the offer has been shown, the trial song gets the theme without using up a counted
  // game. CanShowTrialTheme sets the flag tested here, so calling that first for the same song
  // closes this path.
  if (songName == kTrialSongName && !GetFlag("CanShowTrialTheme") && !themeOwned && TrialThemeNum() == 0) {
    return true;
  }
  if (themeOwned) return false;
  // The count has to be set to 1 elsewhere, as 0 does not start the trial here. From 1, three
  // calls answer true and move it to 2, 3 and 4; at 4 the trial is over.
  if (TrialThemeNum() >= 1 && TrialThemeNum() <= kTrialGames) {
    SetTrialThemeNum(TrialThemeNum() + 1);
    return true;
  }
  return false;
}
