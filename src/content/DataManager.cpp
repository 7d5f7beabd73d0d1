#include "content/DataManager.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <stdexcept>

#include "content/AESUtils.h"
#include "content/ContentLimits.h"
#include "content/DownloadMgr.h"
#include "content/GameConfig.h"
#include "content/LevelProgress.h"
#include "content/MySongs.h"
#include "content/ResourceIOTool.h"
#include "content/SongDifficulty.h"
#include "content/SongListRefresh.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/KeyValueStore.h"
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

void DataManager::Update() {
  if (SongListRefresh::InFlight() > 0) DownloadMgr::Instance().Update();
}

bool DataManager::HasNewerSongList() const {
  return SongListRefresh::Arrivals(GameConfig::songlistPatch()) != songListArrivalsRead_;
}

void DataManager::HandOver(const std::string& jsonText, const RecordAction& action, int maxRecords) {
  // Checked whole first, then read record by record: the parsed list is never held at once.
  const size_t records = JsonText::CountElements(jsonText);
  if (maxRecords >= 0 && records > static_cast<size_t>(maxRecords)) {
    throw std::runtime_error(fmt::format("{} records, more than the {} it may hold", records, maxRecords));
  }
  JsonText::ForEachElement(jsonText, action);
}

void DataManager::LoadConfigData(const std::string& fileName, const RecordAction& action) {
  HandOver(BuiltInText(fileName), action);
}

void DataManager::LoadResourDataDecrypt(const std::string& fileName, const RecordAction& action) {
  // The sealed text is let go before the records are built (a big catalogue holds it twice over).
  const std::string plain = AESUtils::AESDecryptBytes(BuiltInText(fileName), GameConfig::aesKey());
  HandOver(plain, action);
}

DataManager::FileLimits DataManager::LimitsFor(const std::string& filePatch) {
  if (filePatch == GameConfig::songlistPatch() || filePatch == GameConfig::dailySongPatch())
    return {ContentLimits::kMaxSongListBytes, ContentLimits::kMaxSongListRecords};
  return {ContentLimits::kMaxDataFileBytes, ContentLimits::kMaxDataFileRecords};
}

bool DataManager::LoadConfigDataFromPath(const std::string& filePatch, const RecordAction& action) {
  return LoadConfigDataFromPath(filePatch, action, LimitsFor(filePatch));
}

bool DataManager::LoadConfigDataFromPath(const std::string& filePatch, const RecordAction& action,
                                         FileLimits limits) {
  // The path may carry names from downloaded lists: never read, and above all never delete,
  // anything outside the data directory. Both sides absolute: a data directory given as a
  // relative path holds the same files.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(filePatch, ec);
  std::error_code rootEc;
  const std::filesystem::path root = std::filesystem::absolute(GameConfig::persistentDataPath(), rootEc);
  if (ec || rootEc || !engine::FileSystem::IsInside(root, absolute)) {
    engine::Log::Errorf(kTag, "refused data file outside the data directory: {}", filePatch);
    return false;
  }
  try {
    // Refused before it is read: a list of a million records must not cost gigabytes first.
    const int64_t size = engine::FileSystem::FileSize(filePatch);
    if (size > limits.maxBytes) {
      throw std::runtime_error(fmt::format("{} bytes, more than the {} it may have", size, limits.maxBytes));
    }
    const std::string plain =
        AESUtils::AESDecryptBytes(VorniskTools::ResourceIOTool::ReadStringByFile(filePatch), GameConfig::aesKey());
    HandOver(plain, action, limits.maxRecords);
    return true;
  } catch (const std::exception& e) {
    engine::Log::Errorf(kTag, "data file {} refused: {}", filePatch, e.what());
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
  hotSongList_.clear();
  newSongList_.clear();
  levelDic_.clear();
  levelsGrouped_ = false;
  levelById_.clear();
  songListArrivalsRead_ = SongListRefresh::Arrivals(GameConfig::songlistPatch());

  LoadConfigData(kPathWeightResource, [this](const Record& record) { pathDataList_.emplace_back(record); });

  // The player's values of every level in one read of the profile.
  const LevelProgress progress = LevelProgress::Read(engine::KeyValueStore::Get());
  const auto addSong = [this, &progress](const Record& record) {
    songDataList_.push_back(std::make_shared<SongData>(record, progress));
  };
  const std::string downloaded = GameConfig::songlistPatch();
  if (!engine::FileSystem::Exists(downloaded)) {
    LoadResourDataDecrypt(GameConfig::songlistLocalPatch, addSong);
  } else if (!LoadConfigDataFromPath(downloaded, addSong)) {
    FallBackToBuiltInSongList(progress);
  }
  // The player's own songs after the catalogue; an id the catalogue already uses is skipped.
  mySongIds_.clear();
  std::set<int> catalogueIds;
  for (const SongDataPtr& level : songDataList_) catalogueIds.insert(level->SongID);
  for (const Record& record : MySongs::LoadRecords()) {
    try {
      auto level = std::make_shared<SongData>(record, progress);
      if (catalogueIds.count(level->SongID)) continue;
      mySongIds_.insert(level->SongID);
      songDataList_.push_back(std::move(level));
    } catch (const std::exception& e) {
      engine::Log::Errorf(kTag, "own song record skipped: {}", e.what());
    }
  }
  IndexLevels();
  engine::Log::Infof(kTag, "catalogue: {} levels, {} lane-weight sets", songDataList_.size(),
                     pathDataList_.size());
}

void DataManager::IndexLevels() {
  levelById_.reserve(songDataList_.size());
  // The first level of an id answers for it, as a search from the front would.
  for (const SongDataPtr& level : songDataList_) levelById_.emplace(level->LevelID, level);
}

void DataManager::FallBackToBuiltInSongList(const LevelProgress& progress) {
  // Records read before the damage are dropped: half a list mixed with the built-in one would
  // hold some songs twice.
  songDataList_.clear();
  engine::Log::Warn(kTag, "the downloaded song list was refused and deleted; playing the built-in list this session");
  LoadResourDataDecrypt(GameConfig::songlistLocalPatch, [this, &progress](const Record& record) {
    songDataList_.push_back(std::make_shared<SongData>(record, progress));
  });
  // Once per process: a catalogue reloaded in the same session does not queue it again.
  static std::atomic<bool> queued{false};
  if (queued.exchange(true)) return;
  SongListRefresh::Queue(DownloadMgr::Instance(), "songlist", GameConfig::songlistURL(), GameConfig::songlistPatch(),
                         std::nullopt);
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
  // Every song's levels in one pass on the first call: a search per song would cost the square
  // of the catalogue.
  if (!levelsGrouped_) {
    levelsGrouped_ = true;
    for (const SongDataPtr& level : songDataList_) levelDic_[level->SongID].push_back(level);
  }
  if (auto it = levelDic_.find(songID); it != levelDic_.end()) return it->second;
  return levelDic_[songID];
}

std::vector<SongDataPtr> DataManager::GetMySongList() const {
  std::vector<SongDataPtr> songs;
  for (const SongDataPtr& level : songDataList_)
    if (level->Difficulty == SongDifficulty::Normal && IsMySong(level->SongID)) songs.push_back(level);
  return songs;
}

SongDataPtr DataManager::GetLevelDataByLevelID(int levelID) const {
  const auto it = levelById_.find(levelID);
  return it == levelById_.end() ? nullptr : it->second;
}

const PathData* DataManager::GetPathListByTitle(const std::string& title) const {
  for (const PathData& set : pathDataList_) {
    // The pointer leads into pathDataList_ and is void once LoadDataList fills that list again.
    if (set.Title == title) return &set;
  }
  return nullptr;
}
