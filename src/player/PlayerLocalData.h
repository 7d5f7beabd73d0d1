#pragma once
#include <optional>
#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/time/WallClock.h"

// The player's profile over the engine's key-value store. The most used values are mirrored in
// memory (loaded by InitData, written through on every change); the rest are read and written on
// each call. Booleans are stored as 1 and 0; dates as "yyyy-M-d HH:mm:ss" local time.
class PlayerLocalData {
 public:
  PlayerLocalData() = delete;
  using TimePoint = engine::WallClock::TimePoint;

  // Texts of the stored date-time values; the default is 1 January 1970, 00:00:00 local time.
  static inline const std::string kDefaultDateTime = "1970-1-1 00:00:00";
  static std::string FormatDateTime(TimePoint time);
  // Nothing when the text is not a date-time this profile writes.
  static std::optional<TimePoint> ParseDateTime(const std::string& text);

  // Loads the profile, or creates it with the defaults on the first start.
  static void InitData();

  static int PlayerStar();
  static void SetPlayerStar(int value);
  // A negative value is kept and stored as 0. The change is counted in this device's ledger
  // (SyncRecord), which the cloud save merges.
  static int Coin();
  static void SetCoin(int value);
  // Sets the coins of a merged cloud copy: not a change made on this device.
  static void AdoptCoin(int value);
  // Volumes are kept within 0 to 1, vibration within 0 to GameConfig::maxVibration, sensitivity
  // within 0 to GameConfig::maxSensitivity (the ranges of the settings sliders).
  static float BgmVolume();
  static void SetBgmVolume(float value);
  static float SoundsVolume();
  static void SetSoundsVolume(float value);
  static int Vibration();
  static void SetVibration(int value);
  static float Sensitivity();
  static void SetSensitivity(float value);
  static bool IsFirstPlay();
  static void SetIsFirstPlay(bool value);
  static int TrialThemeNum();
  static void SetTrialThemeNum(int value);
  static int BattleGameNum();
  static void SetBattleGameNum(int value);
  static int BattleGameNumWin();
  static void SetBattleGameNumWin(int value);
  // The battle counts of a merged cloud copy; the setters above count their rises in the ledger.
  static void AdoptBattleGames(int num, int wins);

  // Every level is owned.
  static bool IsSongUnlock(const SongData& sd);
  static void UnlockSong(const SongData& sd);
  static void UnlockSong(int levelID);

  static void SetThemeUnlock(int id, bool unlock);
  static bool GetThemeUnlock(int id);
  static void SetSelectTheme(int id, bool select);
  static bool GetSelectTheme(int id);
  // Selected theme ids from 2 to 7, ascending.
  static std::vector<int> GetSelectThemes();
  static void SetThemeVideoTimes(int id, int num);
  static int GetThemeVideoTimes(int id);
  static void SetThemeStarVideo(int themeID, int num);
  static int GetThemeStarVideo(int themeID);

  // The difficulty picked on a song's row of the menu ("normal", "hard" or "endless"), kept under
  // "SongDifficulty" + song id; empty when none is kept: the row then follows its own rule
  // (SongRowOffer). An empty text forgets the pick.
  static std::string GetSongDifficulty(int songID);
  static void SetSongDifficulty(int songID, const std::string& difficulty);

  static int GetPlayingSongIdx();
  static void SetPlayingSongIdx(int idx);
  // The song offered after a game (the first level of the next song) and on the main menu (the
  // first song from idx on with a level still short of three stars). Null for an empty catalogue.
  static SongDataPtr GetNextPlaySongData(int idx);
  static SongDataPtr GetNextPlaySongDataMain(int idx);

  static bool IsFirstEnterGame();
  static void SetFirstEnterGame();
  static int GetNewSongNum();
  static void SetNewSongNum(int num);
  static bool IsAcceptProctol();
  static void SetAcceptProctol(int num);
  static bool IsRate();
  static void SetRate(int num);
  static bool ShowShopRed();
  static void SetShowShopRed(bool value);
  static int GetSaveVersion();
  static void SetSaveVersion(int num);
  static std::string GetUserId();
  static void SetUserId(const std::string& id);

  // True when more than 48 hours have passed since the rating panel was dismissed and the player
  // has not rated.
  static bool CanShowRate();
  static void SetShowRateTime(TimePoint time);
  // True when a new local calendar day has begun since the daily panel was last handled.
  static bool CanShowDaily();
  static void SetDailyTime(TimePoint time);
  static TimePoint GetDailyTime();

  static bool CanShowTrialTheme(const std::string& songName);
  static bool DeUseTrialTheme(const std::string& songName);

 private:
  struct Memory;
  static Memory& memory();
  static TimePoint ReadDateTime(const std::string& key);
};
