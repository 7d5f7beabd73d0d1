#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/JsonText.h"
#include "content/LevelProgress.h"

// One level of the catalogue, read by position from a song list record, with the player's best
// score, stars and favourite mark for it (kept in the key-value store under keys of the level id).
class SongData {
 public:
  // Number of positions a song list record must carry.
  static constexpr size_t kPositionCount = 17;

  // A record made without a file record: Speed 1, everything else zero, empty or false.
  SongData() = default;
  // Reads positions 0 to 16 of `record` (an array, or an object's members in file order), then the
  // stored score, stars and favourite. Throws std::runtime_error for a missing position, a null,
  // or a number position whose text is not a number, std::invalid_argument for a Speed that is not
  // above zero or a decimal that is not finite. Other numbers are clamped to their range
  // (ContentLimits).
  explicit SongData(const VorniskTools::JsonText::Value& record, bool isDaily = false);
  // The same with the stored values taken from `progress` (read once for a whole catalogue).
  SongData(const VorniskTools::JsonText::Value& record, const LevelProgress& progress, bool isDaily = false);

  int SongID = 0;
  int LevelID = 0;
  std::string SongName;
  std::string Artist;
  std::string Difficulty;
  std::string UnlockType;
  int UnlockNum = 0;
  std::string SongUrl;
  int HP = 0;
  std::string ImgUrl;
  std::string RandomPath;
  float SongBPM = 0.0f;
  int StartTime = 0;
  int EndTime = 0;
  std::vector<std::string> DifficultyType;
  std::optional<std::string> IsHotSong;
  std::optional<std::string> IsNewSong;
  float Speed = 1.0f;
  // Bytes that a download of the level fetches (its music and its level file), from the song
  // list's optional position 17; unset when the list does not say.
  std::optional<int64_t> DownloadBytes;
  int LevelScore = 0;
  int LevelStar = 0;
  int IsFavorite = 0;
  bool isDailySong = false;
  int listIndex = 0;
  bool isAd = false;

  // Set the field and store it at once under the level's key.
  static void SetLevelScore(SongData& obj, int score);
  static void SetLevelStar(SongData& obj, int star);
  static void SetFavorite(SongData& obj, int isFlag);

  // Key-value keys: the decimal level id followed directly by the suffix.
  static std::string LevelScoreKey(int levelID);
  static std::string LevelStarKey(int levelID);
  static std::string IsFavoriteKey(int levelID);

  // "<SongName>-normal" for a normal level, "<SongName>-hard" for hard, online and endless levels
  // (one file serves the three), empty for any other difficulty. Also empty (with a log line) when
  // the song name could leave its folder once joined into a path.
  std::string LevelFileName() const;
  // The downloaded music file, P + "/" + SongName + ".mp3"; empty for an unsafe song name.
  std::string MusicFilePath() const;
  // The built-in music resource, "Musics/" + SongName; empty for an unsafe song name.
  std::string MusicResourcePath() const;
  // The level's music and level file are on the device, built in or downloaded.
  bool IsOnDevice() const;
  // True when SongName is a plain file name (no separator, "..", NUL or absolute path).
  bool HasSafeSongName() const;

 private:
  void ReadRecord(const VorniskTools::JsonText::Value& record);
};

using SongDataPtr = std::shared_ptr<SongData>;
