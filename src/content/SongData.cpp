/*
 * Turns one song-list record, read by position, into a level's data and joins it with the player's
 * stored score, stars and favourite mark. The record is read first, because the stored values are
 * looked up by the level id it holds. A record that is too short or has an unusable required value
 * throws, so no half-filled object results. The setters change the object and the key-value store
 * together. File names and paths are built from the song name and come back empty when that name
 * is unsafe, so callers test for empty before using them.
 */
#include "content/SongData.h"

#include <charconv>
#include <stdexcept>

#include "content/ContentLimits.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/io/FileSystem.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"

using VorniskTools::JsonText;

namespace {

// For required positions: it throws where `DownloadBytesOf` would return unset, and names the
// position so a bad record can be found from the message.
std::string PositionText(const JsonText::Value& record, size_t position) {
  const JsonText::Value* value = JsonText::AtPosition(record, position);
  if (!value) throw std::runtime_error("song record misses position " + std::to_string(position));
  auto text = JsonText::ValueText(*value);
  if (!text) {
    throw std::runtime_error("song record position " + std::to_string(position) + " is not a text or number");
  }
  return *text;
}

// Empty pieces are kept: "a;;b" gives "a", "" and "b". An empty text gives one empty part, so the
// result has at least one element.
std::vector<std::string> SplitAtSemicolons(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Position 17, which older song lists lack: a byte count, or unset when missing, empty or not a
// plain non-negative number (the menu then shows the download mark without a size).
std::optional<int64_t> DownloadBytesOf(const JsonText::Value& record) {
  // Used as an index, the number of required positions points at the first one after them.
  const JsonText::Value* value = JsonText::AtPosition(record, SongData::kPositionCount);
  if (!value) return std::nullopt;
  const std::optional<std::string> text = JsonText::ValueText(*value);
  if (!text || text->empty()) return std::nullopt;
  int64_t bytes = -1;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), bytes);
  // `from_chars` stops at the first character it cannot use, so "12MB" would pass as 12 without
  // the check on `end`. A number too large for int64 is caught through `ec`.
  if (ec != std::errc() || end != text->data() + text->size() || bytes < 0) {
    // The value is cut to 32 characters so that a damaged record cannot flood the log.
    engine::Log::Warnf("Content", "song record download size '{}' ignored", text->substr(0, 32));
    return std::nullopt;
  }
  return bytes;
}

// Lets readers tell "no mark" from a mark with `has_value` instead of comparing texts.
std::optional<std::string> UnsetWhenEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// Looks the progress up in the store key by key, three reads a level.
SongData::SongData(const JsonText::Value& record, bool isDaily) : isDailySong(isDaily) {
  ReadRecord(record);
  const auto& store = engine::KeyValueStore::Get();
  LevelScore = store.GetInt(LevelScoreKey(LevelID), 0);
  LevelStar = store.GetInt(LevelStarKey(LevelID), 0);
  IsFavorite = store.GetInt(IsFavoriteKey(LevelID), 0);
}

// Takes the progress from values the caller passes in, so this constructor does not read the store
// itself.
SongData::SongData(const JsonText::Value& record, const LevelProgress& progress, bool isDaily) : isDailySong(isDaily) {
  ReadRecord(record);
  const LevelProgress::Values stored = progress.Of(LevelID);
  LevelScore = stored.score;
  LevelStar = stored.star;
  IsFavorite = stored.favorite;
}

void SongData::ReadRecord(const JsonText::Value& record) {
  if (JsonText::PositionCount(record) < kPositionCount) {
    throw std::runtime_error("song record has " + std::to_string(JsonText::PositionCount(record)) +
                             " positions, needs " + std::to_string(kPositionCount));
  }
  LevelID = JsonText::ToInt(PositionText(record, 0));
  // Levels of one song share the last three digits: 1012 and 2012 both belong to song 12.
  SongID = LevelID % 1000;
  SongName = PositionText(record, 1);
  Artist = PositionText(record, 2);
  Difficulty = PositionText(record, 3);
  UnlockType = PositionText(record, 4);
  const std::string unlockNum = PositionText(record, 5);
  using Limits = ContentLimits;
  // An empty unlock number means 0 and is tested first, so `ToInt` is not asked to parse an empty
  // text.
  UnlockNum = Limits::Bounded("UnlockNum", unlockNum.empty() ? 0 : JsonText::ToInt(unlockNum), 0,
                              Limits::kMaxUnlockNum);
  SongUrl = GameConfig::OnContentServer(PositionText(record, 6));
  HP = Limits::Bounded("HP", JsonText::ToInt(PositionText(record, 7)), Limits::kMinHP, Limits::kMaxHP);
  ImgUrl = GameConfig::OnContentServer(PositionText(record, 8));
  RandomPath = PositionText(record, 9);
  SongBPM = Limits::Bounded("SongBPM", JsonText::ToFloat(PositionText(record, 10)), Limits::kMinBPM,
                            Limits::kMaxBPM);
  StartTime = Limits::Bounded("StartTime", JsonText::ToInt(PositionText(record, 11)), 0, Limits::kMaxTrackMs);
  EndTime = Limits::Bounded("EndTime", JsonText::ToInt(PositionText(record, 12)), 0, Limits::kMaxTrackMs);
  // A record without a semicolon here still gives one entry, possibly an empty one.
  DifficultyType = SplitAtSemicolons(PositionText(record, 13));
  IsHotSong = UnsetWhenEmpty(PositionText(record, 14));
  IsNewSong = UnsetWhenEmpty(PositionText(record, 15));
  const std::string speed = PositionText(record, 16);
  // A speed of zero, below or NaN would fly notes from infinitely far: the record is refused.
  Speed = speed.empty() ? 1.0f
                        : Limits::Bounded("Speed", Limits::Positive("Speed", JsonText::ToFloat(speed)),
                                          Limits::kMinSpeed, Limits::kMaxSpeed);
  // Optional, so a bad size costs only the size and does not refuse the record.
  DownloadBytes = DownloadBytesOf(record);
}

// Keys start with the level id, as in "1012LevelScore", so each level of a song has its own
// progress. Changing the form of these keys would cut players off from what is already stored.
std::string SongData::LevelScoreKey(int levelID) { return std::to_string(levelID) + "LevelScore"; }
std::string SongData::LevelStarKey(int levelID) { return std::to_string(levelID) + "LevelStar"; }
std::string SongData::IsFavoriteKey(int levelID) { return std::to_string(levelID) + "IsFavorite"; }

// Writes the score as given, even when it is lower than the stored one. Other `SongData` objects
// of the same level keep their old value until they are built again.
void SongData::SetLevelScore(SongData& obj, int score) {
  obj.LevelScore = score;
  engine::KeyValueStore::Get().SetInt(LevelScoreKey(obj.LevelID), score);
}

void SongData::SetLevelStar(SongData& obj, int star) {
  obj.LevelStar = star;
  engine::KeyValueStore::Get().SetInt(LevelStarKey(obj.LevelID), star);
}

void SongData::SetFavorite(SongData& obj, int isFlag) {
  obj.IsFavorite = isFlag;
  engine::KeyValueStore::Get().SetInt(IsFavoriteKey(obj.LevelID), isFlag);
}

// The name comes from the song list and ends up in file paths, so the three methods below that
// build names or paths from it ask here first. The log gives the level id instead of the refused
// name.
bool SongData::HasSafeSongName() const {
  if (engine::FileSystem::IsSafeFileName(SongName)) return true;
  engine::Log::Warnf("Content", "refused unsafe song name of level {} in a file path", LevelID);
  return false;
}

// Hard, Expert and Endless share one file: a song "Abc" gives "Abc-hard" for each of them and
// "Abc-normal" for Normal. An unknown difficulty gives an empty text, and the extension is left to
// the caller.
std::string SongData::LevelFileName() const {
  std::string suffix;
  if (Difficulty == SongDifficulty::Normal) {
    suffix = "-normal";
  } else if (Difficulty == SongDifficulty::Hard || Difficulty == SongDifficulty::Expert ||
             Difficulty == SongDifficulty::Endless) {
    suffix = "-hard";
  } else {
    return "";
  }
  if (!HasSafeSongName()) return "";
  return SongName + suffix;
}

// The same place `MySongs` writes an own song's music, which is how such a song is found.
std::string SongData::MusicFilePath() const {
  if (!HasSafeSongName()) return "";
  return GameConfig::persistentDataPath() + "/" + SongName + ".mp3";
}

// Needs both music and level, but each may come from the built-in resources or the data folders,
// in any mix.
bool SongData::IsOnDevice() const {
  const std::string music = MusicResourcePath();
  const bool builtInMusic = !music.empty() && engine::Resources::Resolve(music, {".mp3", ".ogg", ".wav", ""});
  const std::string musicFile = MusicFilePath();
  const bool hasMusic = builtInMusic || (!musicFile.empty() && engine::FileSystem::Exists(musicFile));
  const std::string name = LevelFileName();
  // Leaves before the lookups below, which would otherwise search for a level file with no name.
  if (!hasMusic || name.empty()) return false;
  return engine::Resources::Resolve("Level/" + name, {".json", ".txt", ".bytes", ""}).has_value() ||
         engine::FileSystem::Exists(GameConfig::songLevelPatch() + name + ".json");
}

// Carries no extension, because the lookup in `IsOnDevice` tries several audio formats.
std::string SongData::MusicResourcePath() const {
  if (!HasSafeSongName()) return "";
  return "Musics/" + SongName;
}
