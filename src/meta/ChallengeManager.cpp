/*
 * Picks the song of the daily challenge and pays its two rewards. The songs come from a downloaded
 * list or, failing that, the built-in one, and are filtered on demand into cached lists. The
 * song's start date, its index and the two reward flags are kept in the key-value store, so they
 * outlast the object. Reward queries reach the song through GetTodaySong, which moves on to the
 * next song when the date has changed; even a plain query can therefore write to the store and
 * clear the flags.
 */
#include "meta/ChallengeManager.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>
#include <tuple>

#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/FileSystem.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "player/PlayerLocalData.h"

namespace {
constexpr const char* kTag = "Challenge";

// Function-local, so the reference is constructed on first use, whatever the order in which other
// statics are initialised.
engine::Ref<ChallengeManager>& CurrentInstance() {
  static engine::Ref<ChallengeManager> instance;
  return instance;
}

bool ValidAchieve(int ahieveID) { return ahieveID == 0 || ahieveID == 1; }
}  // namespace

// The new component is registered by Awake, not here.
ChallengeManager* ChallengeManager::Instance() {
  if (ChallengeManager* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("ChallengeManager", world.persistentScene());
  return object->AddComponent<ChallengeManager>();
}

bool ChallengeManager::HasInstance() { return static_cast<bool>(CurrentInstance()); }

void ChallengeManager::Awake() {
  CurrentInstance() = engine::Ref<ChallengeManager>(this);
  LoadDataList();
}

void ChallengeManager::OnDestroy() {
  // Another instance may have registered since; its registration must survive this one's end.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

void ChallengeManager::LoadDataList() {
  // The two caches hold records of the old list, so they are emptied with it and refilled by the
  // next query. References handed out by GetLevelListBySongID must not be kept across a reload.
  SongDataList.clear();
  allSongList_.clear();
  levelDic_.clear();
  const auto addSong = [this](const DataManager::Record& record) {
    try {
      // A record whose constructor throws is dropped alone; the reading goes on with the next one.
      SongDataList.push_back(std::make_shared<SongData>(record, true));
    } catch (const std::exception& e) {
      engine::Log::Warnf(kTag, "daily song record skipped: {}", e.what());
    }
  };
  const std::string downloaded = GameConfig::dailySongPatch();
  if (engine::FileSystem::Exists(downloaded)) {
    // A list that reads to its end is used as it is, even if addSong skipped some of its records.
    if (DataManager::LoadConfigDataFromPath(downloaded, addSong)) return;
    // The refusal's reason is logged by the reader, which deleted the file; records read before
    // the damage are dropped rather than mixed with the built-in list.
    SongDataList.clear();
    engine::Log::Warn(kTag, "the downloaded daily list was refused and deleted; the built-in one serves");
  }
  try {
    DataManager::LoadResourDataDecrypt(GameConfig::dailySongLocalPatch, addSong);
  } catch (const std::exception& e) {
    // The menu keeps working; the challenge just has no song.
    engine::Log::Errorf(kTag, "built-in daily song list unreadable: {}", e.what());
  }
}

// Keeps one entry per Normal level and numbers them without gaps: Normal, Endless, Normal gives
// listIndex 0 and 1 to the two Normal ones. The stored daily index counts in this list, not in
// SongDataList. An empty result is not remembered, so the next call scans again.
const std::vector<SongDataPtr>& ChallengeManager::GetAllSongList() {
  if (!allSongList_.empty()) return allSongList_;
  for (const SongDataPtr& level : SongDataList) {
    if (level->Difficulty != SongDifficulty::Normal) continue;
    level->listIndex = static_cast<int>(allSongList_.size());
    allSongList_.push_back(level);
  }
  return allSongList_;
}

// An unknown id is cached as an empty list, so asking for it again costs no scan.
const std::vector<SongDataPtr>& ChallengeManager::GetLevelListBySongID(int songID) {
  if (auto it = levelDic_.find(songID); it != levelDic_.end()) return it->second;
  std::vector<SongDataPtr>& levels = levelDic_[songID];
  for (const SongDataPtr& level : SongDataList) {
    if (level->SongID == songID) levels.push_back(level);
  }
  return levels;
}

SongDataPtr ChallengeManager::GetLevelDataByLevelID(int levelID) const {
  for (const SongDataPtr& level : SongDataList) {
    if (level->LevelID == levelID) return level;
  }
  return nullptr;
}

// Moves on by one song when the date has changed, however many days have passed. With three songs
// and index 2 stored, a new day gives 3, which is out of range, so the first song is started
// instead. The same fallback catches an index that a shorter list no longer reaches. Null means
// there is no Normal level at all.
SongDataPtr ChallengeManager::GetTodaySong() {
  const std::vector<SongDataPtr>& songs = GetAllSongList();
  if (songs.empty()) return nullptr;
  int idx = GetTodaySongIdx();
  if (CanUpdateDailySong()) {
    // Saturate: a damaged stored index must not overflow; it wraps to the first song below.
    idx = idx == std::numeric_limits<int>::max() ? -1 : idx + 1;
    StartNewSong(idx);
  }
  if (idx >= 0 && idx < static_cast<int>(songs.size())) return songs[static_cast<size_t>(idx)];
  StartNewSong(0);
  return songs.front();
}

// Date, index and flags change together: the new date stops a second advance on the same day, and
// the cleared flags make both rewards available for the new song.
void ChallengeManager::StartNewSong(int idx) {
  SetDailySongTime(engine::Engine::Get().wallClock().Now());
  SetTodaySongIdx(idx);
  SaveAcieveHaveGet(0, 0);
  SaveAcieveHaveGet(1, 0);
}

// GetTodaySong returns the Normal level; the other difficulties are found through the SongID they
// share with it.
SongDataPtr ChallengeManager::GetTodayLevel(const std::string& difficulty) {
  const SongDataPtr today = GetTodaySong();
  if (!today) return nullptr;
  for (const SongDataPtr& level : GetLevelListBySongID(today->SongID)) {
    if (level->Difficulty == difficulty) return level;
  }
  return nullptr;
}

// True while a reward is waiting: three stars reached and its flag not yet set, on either level.
// It turns false once everything earned has been taken.
bool ChallengeManager::HaveGetReward() {
  const SongDataPtr normal = GetTodayLevel(SongDifficulty::Normal);
  const SongDataPtr endless = GetTodayLevel(SongDifficulty::Endless);
  if (normal && normal->LevelStar >= 3 && !AcieveHaveGet(0)) return true;
  return endless && endless->LevelStar >= 3 && !AcieveHaveGet(1);
}

// Id 0 stands for the Normal level and 1 for Endless; the check up front also keeps the index into
// kAchieveCoins in range.
ChallengeManager::RewardResult ChallengeManager::TakeReward(int ahieveID) {
  if (!ValidAchieve(ahieveID)) return RewardResult::NotEarned;
  const SongDataPtr level = GetTodayLevel(ahieveID == 0 ? SongDifficulty::Normal : SongDifficulty::Endless);
  if (!level || level->LevelStar < 3) return RewardResult::NotEarned;
  if (AcieveHaveGet(ahieveID)) return RewardResult::AlreadyTaken;
  // Added in 64 bits and capped, so a balance close to 2147483647 stops there instead of
  // overflowing.
  const long long coins = static_cast<long long>(PlayerLocalData::Coin()) + kAchieveCoins[ahieveID];
  PlayerLocalData::SetCoin(static_cast<int>(std::min<long long>(coins, std::numeric_limits<int>::max())));
  SaveAcieveHaveGet(ahieveID, 1);
  return RewardResult::Taken;
}

bool ChallengeManager::AcieveHaveGet(int ahieveID) const {
  if (!ValidAchieve(ahieveID)) return false;
  return engine::KeyValueStore::Get().GetInt(kAchieveKey + std::to_string(ahieveID), 0) == 1;
}

void ChallengeManager::SaveAcieveHaveGet(int ahieveID, int vaule) {
  if (!ValidAchieve(ahieveID)) {
    engine::Log::Warnf(kTag, "no achievement {}", ahieveID);
    return;
  }
  // Any value other than 1 is stored as 0, so the flag has just two states.
  engine::KeyValueStore::Get().SetInt(kAchieveKey + std::to_string(ahieveID), vaule == 1 ? 1 : 0);
}

// Compares local calendar dates, not elapsed hours: a song started at 23:50 is due for change ten
// minutes later. If the clock is set back, the current song stays until the date passes the stored
// one.
bool ChallengeManager::CanUpdateDailySong() const {
  return engine::WallClock::LocalDate(engine::Engine::Get().wallClock().Now()) > engine::WallClock::LocalDate(GetDailySongTime());
}

void ChallengeManager::SetDailySongTime(engine::WallClock::TimePoint time) {
  engine::KeyValueStore::Get().SetString(kSongTimeKey, PlayerLocalData::FormatDateTime(time));
}

// An unreadable date is replaced by the default one, which must itself parse because the result is
// dereferenced unchecked.
engine::WallClock::TimePoint ChallengeManager::GetDailySongTime() const {
  const std::string stored = engine::KeyValueStore::Get().GetString(kSongTimeKey, PlayerLocalData::kDefaultDateTime);
  if (std::optional<engine::WallClock::TimePoint> time = PlayerLocalData::ParseDateTime(stored)) return *time;
  engine::Log::Warnf(kTag, "unreadable {} \"{}\"; the next song is due", kSongTimeKey, stored);
  return *PlayerLocalData::ParseDateTime(PlayerLocalData::kDefaultDateTime);
}

// With nothing stored the index is -1, so the first advance lands on song 0.
int ChallengeManager::GetTodaySongIdx() const { return engine::KeyValueStore::Get().GetInt(kSongIndexKey, -1); }

void ChallengeManager::SetTodaySongIdx(int idx) { engine::KeyValueStore::Get().SetInt(kSongIndexKey, idx); }
