/*
 * Loads the song catalogue and lane-weight sets into memory and answers queries on them. Text is
 * read, decrypted where needed and passed to HandOver, which parses it and gives each array
 * element to a callback. LoadDataList fills the base lists this way when the component awakes, and
 * the query methods filter them, some keeping their result for later calls. The SongData objects
 * are shared between all these lists, so a field changed through one list shows in the others.
 */
#include "content/DataManager.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "content/MySongs.h"
#include "content/ResourceIOTool.h"
#include "content/SongDifficulty.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"

using VorniskTools::AESUtils;
using VorniskTools::JsonText;

namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// globals are set up.
engine::Ref<DataManager>& CurrentInstance() {
  static engine::Ref<DataManager> instance;
  return instance;
}

constexpr const char* kTag = "Content";
const std::string kPathWeightResource = "GameData/PathWeight";

std::string BuiltInText(const std::string& fileName) {
  auto text = engine::Resources::LoadText(fileName);
  if (!text) throw std::runtime_error("missing built-in resource " + fileName);
  return *text;
}

}  // namespace

DataManager* DataManager::Instance() {
  if (DataManager* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("DataManager", world.persistentScene());
  try {
    return object->AddComponent<DataManager>();
  } catch (...) {
    // Loading can throw, and the new object would otherwise stay in the persistent scene without a
    // usable manager.
    world.DestroyImmediate(object);
    throw;
  }
}

bool DataManager::HasInstance() { return static_cast<bool>(CurrentInstance()); }

void DataManager::Awake() {
  // Registered before loading, so that an Instance() call made during the load finds this manager
  // and does not create a second one.
  CurrentInstance() = engine::Ref<DataManager>(this);
  LoadDataList();
}

void DataManager::OnDestroy() {
  // If another manager has registered since, destroying this one must leave that registration
  // alone.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

// The text is parsed whole before the first record goes out, so broken JSON hands over nothing. An
// exception from `action` stops the loop with the earlier records already delivered.
void DataManager::HandOver(const std::string& jsonText, const RecordAction& action) {
  const Record root = JsonText::Parse(jsonText);
  if (!root.is_array()) throw std::runtime_error("data file is not a JSON array");
  for (const Record& record : root) action(record);
}

void DataManager::LoadConfigData(const std::string& fileName, const RecordAction& action) {
  HandOver(BuiltInText(fileName), action);
}

void DataManager::LoadResourDataDecrypt(const std::string& fileName, const RecordAction& action) {
  HandOver(AESUtils::AESDecryptBytes(BuiltInText(fileName), GameConfig::aesKey()), action);
}

bool DataManager::LoadConfigDataFromPath(const std::string& filePatch, const RecordAction& action) {
  // The path may carry names from downloaded lists: never read, and above all never delete,
  // anything outside the data directory.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(filePatch, ec);
  // Refusal returns before the try block, so its deleting branch is never reached for such a path.
  if (ec || !engine::FileSystem::IsInside(GameConfig::persistentDataPath(), absolute)) {
    engine::Log::Errorf(kTag, "refused data file outside the data directory: {}", filePatch);
    return false;
  }
  try {
    const std::string text = VorniskTools::ResourceIOTool::ReadStringByFile(filePatch);
    HandOver(AESUtils::AESDecryptBytes(text, GameConfig::aesKey()), action);
    return true;
  } catch (const std::exception& e) {
    engine::Log::Errorf(kTag, "data file {} unreadable: {}", filePatch, e.what());
    if (engine::FileSystem::Exists(filePatch)) {
      engine::Log::Error(kTag, "删除有问题的文件:" + filePatch);
      engine::FileSystem::Remove(filePatch);
    }
  }
  return false;
}

void DataManager::LoadDataList() {
  songDataList_.clear();
  pathDataList_.clear();
  allSongList_.clear();
  levelDic_.clear();

  LoadConfigData(kPathWeightResource, [this](const Record& record) { pathDataList_.emplace_back(record); });

  const auto addSong = [this](const Record& record) {
    songDataList_.push_back(std::make_shared<SongData>(record));
  };
  const std::string downloaded = GameConfig::songlistPatch();
  // The two sources are not merged: when a downloaded list exists, the built-in one is not read.
  if (engine::FileSystem::Exists(downloaded)) {
    LoadConfigDataFromPath(downloaded, addSong);
  } else {
    LoadResourDataDecrypt(GameConfig::songlistLocalPatch, addSong);
  }
  // The player's own songs after the catalogue; an id the catalogue already uses is skipped.
  mySongIds_.clear();
  // Taken before any own song is added. Several own levels with one SongID are therefore all kept,
  // and just a clash with the catalogue drops a record.
  std::set<int> catalogueIds;
  for (const SongDataPtr& level : songDataList_) catalogueIds.insert(level->SongID);
  for (const Record& record : MySongs::LoadRecords()) {
    // Caught per record, so one bad own song does not cost the player the others.
    try {
      auto level = std::make_shared<SongData>(record);
      if (catalogueIds.count(level->SongID)) continue;
      // Reached after both the parse and the clash test. Marking a catalogue id as an own song
      // would make GetAllSongList leave that song out.
      mySongIds_.insert(level->SongID);
      songDataList_.push_back(std::move(level));
    } catch (const std::exception& e) {
      engine::Log::Errorf(kTag, "own song record skipped: {}", e.what());
    }
  }
  engine::Log::Infof(kTag, "catalogue: {} levels, {} lane-weight sets", songDataList_.size(),
                     pathDataList_.size());
}

const std::vector<SongDataPtr>& DataManager::GetAllSongList() {
  if (!allSongList_.empty()) return allSongList_;
  for (const SongDataPtr& level : songDataList_) {
    if (level->Difficulty != SongDifficulty::Normal || IsMySong(level->SongID)) continue;
    // listIndex is the position in this list and is written into the shared SongData, so this
    // method must have run before anyone reads it. The third song to pass the filter gets 2.
    level->listIndex = static_cast<int>(allSongList_.size());
    allSongList_.push_back(level);
  }
  return allSongList_;
}

const std::vector<SongDataPtr>& DataManager::GetHotSongList() {
  if (!hotSongList_.empty()) return hotSongList_;
  for (const SongDataPtr& level : songDataList_) {
    // An absent mark compares unequal to "1", so such levels are left out.
    if (level->IsHotSong == "1") hotSongList_.push_back(level);
  }
  return hotSongList_;
}

const std::vector<SongDataPtr>& DataManager::GetNewSongList() {
  if (!newSongList_.empty()) return newSongList_;
  for (const SongDataPtr& level : songDataList_) {
    if (level->IsNewSong == "1") newSongList_.push_back(level);
  }
  return newSongList_;
}

// Built anew on each call, so a changed IsFavorite shows at once, unlike the hot and new lists,
// which are kept once filled.
std::vector<SongDataPtr> DataManager::GetFavoriteSongList() const {
  std::vector<SongDataPtr> favourites;
  for (const SongDataPtr& level : songDataList_) {
    if (level->IsFavorite == 1) favourites.push_back(level);
  }
  return favourites;
}

const std::vector<SongDataPtr>& DataManager::GetLevelListBySongID(int songID) {
  if (auto it = levelDic_.find(songID); it != levelDic_.end()) return it->second;
  // The entry is made even for an unknown id, so its empty answer is remembered too. References
  // into a std::map stay valid as other ids are added; LoadDataList ends them by clearing it.
  std::vector<SongDataPtr>& levels = levelDic_[songID];
  for (const SongDataPtr& level : songDataList_) {
    if (level->SongID == songID) levels.push_back(level);
  }
  return levels;
}

std::vector<SongDataPtr> DataManager::GetMySongList() const {
  std::vector<SongDataPtr> songs;
  for (const SongDataPtr& level : songDataList_)
    if (level->Difficulty == SongDifficulty::Normal && IsMySong(level->SongID)) songs.push_back(level);
  return songs;
}

SongDataPtr DataManager::GetLevelDataByLevelID(int levelID) const {
  // The first match wins, and own songs come last, so a catalogue level takes precedence over an
  // own one with the same LevelID.
  for (const SongDataPtr& level : songDataList_) {
    if (level->LevelID == levelID) return level;
  }
  return nullptr;
}

const PathData* DataManager::GetPathListByTitle(const std::string& title) const {
  for (const PathData& set : pathDataList_) {
    // The pointer leads into pathDataList_ and is void once LoadDataList fills that list again.
    if (set.Title == title) return &set;
  }
  return nullptr;
}
