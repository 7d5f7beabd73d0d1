/*
 * Turns a level id into two files for a run without the game's menus: the level file and a freshly
 * written song record. Find starts an engine on a data folder, asks DataManager for the level, has
 * LevelFileOf locate its file and writes ToRecord's array as JSON. The record lives in a temporary
 * folder owned by the returned object, so its path holds just as long as that object.
 */
#include "content/CatalogueLevel.h"

#include <fmt/format.h>
#include <stdlib.h>

#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Resources.h"

namespace fs = std::filesystem;

namespace {

fs::path MakeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "temposight-level-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// Puts ";" between the parts and none at the ends: "a", "b" gives "a;b", and an empty list gives
// an empty text.
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ";" : "") + parts[i];
  return out;
}

}  // namespace

// The error_code overload keeps a failed removal from throwing out of the destructor.
CatalogueLevel::~CatalogueLevel() {
  if (temporary_.empty()) return;
  std::error_code ec;
  fs::remove_all(temporary_, ec);
}

VorniskTools::JsonText::Value CatalogueLevel::ToRecord(const SongData& l) {
  // The order is the format, because fields are told apart by position alone. An UnlockNum of 0 is
  // written as an empty text, and so are absent hot and new marks.
  return VorniskTools::JsonText::Value::array(
      {std::to_string(l.LevelID), l.SongName, l.Artist, l.Difficulty, l.UnlockType,
       l.UnlockNum ? std::to_string(l.UnlockNum) : "", l.SongUrl, std::to_string(l.HP), l.ImgUrl,
       l.RandomPath, fmt::format("{}", l.SongBPM), std::to_string(l.StartTime), std::to_string(l.EndTime),
       Joined(l.DifficultyType), l.IsHotSong.value_or(""), l.IsNewSong.value_or(""),
       fmt::format("{}", l.Speed)});
}

std::optional<fs::path> CatalogueLevel::LevelFileOf(const SongData& level, std::string& error, bool* downloaded) {
  const std::string name = level.LevelFileName();
  if (name.empty()) {
    error = "level " + std::to_string(level.LevelID) + " has no level file";
    return std::nullopt;
  }
  if (downloaded) *downloaded = false;
  // A built-in file wins over a downloaded one of the same name, and `downloaded` then stays
  // false.
  if (auto builtIn = engine::Resources::Resolve("Level/" + name, {".json", ".txt", ".bytes", ""})) return *builtIn;
  const std::string file = GameConfig::songLevelPatch() + name + ".json";
  if (!engine::FileSystem::Exists(file)) {
    error = "level file " + name + " is neither built in nor downloaded";
    return std::nullopt;
  }
  if (downloaded) *downloaded = true;
  return fs::path(file);
}

std::optional<CatalogueLevel> CatalogueLevel::Find(int levelID, const fs::path& dataDir, std::string& error) {
  CatalogueLevel found;
  // Made first, so that each early return below destroys `found` and takes the folder with it.
  found.temporary_ = MakeTemporaryFolder();
  if (found.temporary_.empty()) {
    error = "cannot make a temporary folder";
    return std::nullopt;
  }
  const fs::path lookupDir = dataDir.empty() ? found.temporary_ / "data" : dataDir;
  engine::FileSystem::CreateDirectories(lookupDir);
  try {
    // DataManager::Instance needs a running engine. This one ends with the try block, before the
    // result is returned.
    engine::Engine lookup({lookupDir, 1});
    SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(levelID);
    if (!level) {
      error = "no level " + std::to_string(levelID) + " in the catalogue";
      return std::nullopt;
    }
    bool downloaded = false;
    std::optional<fs::path> file = LevelFileOf(*level, error, &downloaded);
    if (!file) return std::nullopt;
    // A damaged download is deleted here, so the menu fetches it again.
    if (downloaded && !DataManager::LoadConfigDataFromPath(file->string(), [](const DataManager::Record&) {})) {
      error = "downloaded level file " + level->LevelFileName() + " was damaged and has been deleted";
      return std::nullopt;
    }
    found.levelFile = *file;
    found.songRecordFile = found.temporary_ / "song-record.json";
    if (!engine::FileSystem::WriteAtomic(found.songRecordFile, ToRecord(*level).dump())) {
      error = "cannot write the song record";
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    error = std::string("the catalogue cannot be read: ") + e.what();
    return std::nullopt;
  }
  return found;
}
