/*
 * Keeps the player's progress in step between the local profile and catalogue, the save file and
 * the game server. At start a background task merges the profile with the stored file and writes
 * the result. A later sync fetches the server's copy, merges it with a fresh local snapshot,
 * applies the result here and uploads it if the server's progress differs. One sync runs at a
 * time: syncing_ marks it, and again_ remembers requests made meanwhile. The main thread calls
 * FinishStartSnapshot before it reads or writes the save file, because the start task uses the
 * same file.
 */
#include "player/SaveManager.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/JsonText.h"
#include "content/SongDifficulty.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "player/FBManager.h"
#include "player/HttpSever.h"
#include "player/PlayerLocalData.h"
#include "player/SyncRecord.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {

constexpr const char* kTag = "SaveManager";
constexpr int kFirstThemeId = 2;
constexpr int kLastThemeId = 7;
// A change of the coins is sent once this much game time has passed without another.
constexpr double kChangeSyncDelay = 1.0;

// Ids of the levels marked as favourites in a copy. They are recorded once the server is known to
// hold that copy's progress, and ThisDevice hands them to the next merge.
std::set<int> Favourites(const SaveData& data) {
  std::set<int> ids;
  for (const SongSaveData& entry : data.songList) {
    if (entry.fav) ids.insert(entry.id);
  }
  return ids;
}

engine::Ref<SaveManager>& CurrentInstance() {
  static engine::Ref<SaveManager> instance;
  return instance;
}

// data.<member> of a success envelope as text; nothing when it is missing or not a text/number.
std::optional<std::string> PayloadText(const std::string& body, std::initializer_list<const char*> path) {
  try {
    const auto root = VorniskTools::JsonText::Parse(body);
    const VorniskTools::JsonText::Value* node = &root;
    for (const char* member : path) {
      if (!node->is_object()) return std::nullopt;
      const auto it = node->find(member);
      if (it == node->end()) return std::nullopt;
      node = &*it;
    }
    return VorniskTools::JsonText::ValueText(*node);
  } catch (const std::exception&) {
    // Text that does not parse counts as a missing member, so callers have one failure case to
    // handle.
    return std::nullopt;
  }
}

}  // namespace

SaveManager* SaveManager::Instance() {
  if (SaveManager* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  // The persistent scene keeps the manager alive across scene changes. It registers itself in
  // Awake.
  engine::GameObject* object = world.CreateObject("SaveManager", world.persistentScene());
  return object->AddComponent<SaveManager>();
}

bool SaveManager::HasInstance() { return static_cast<bool>(CurrentInstance()); }

std::string SaveManager::SaveFilePath() { return GameConfig::persistentDataPath() + "/SavaData/data.json"; }

void SaveManager::Awake() {
  // The first manager keeps the slot; a second one does not replace it.
  if (!CurrentInstance()) CurrentInstance() = engine::Ref<SaveManager>(this);
  filePath_ = SaveFilePath();
  userId_ = PlayerLocalData::GetUserId();
  // Starting from the present count means that changes made before this point do not trigger a
  // sync by themselves.
  seenChanges_ = SyncRecord::Changes();
  // Every way out of a run to the menu posts OverGame: what the run earned goes up then.
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::OverGame, this,
                                            [this](engine::Component*) { GetGameDataFromHttp(); });
  // The next scene reads the levels as they were raised to the start-up snapshot's.
  unloadedListener_ = engine::Engine::Get().scenes().AddSceneUnloadedListener(
      [self = engine::Ref<SaveManager>(this)](engine::Scene&) {
        // If the task is still running, this waits for it: the scene change is held up rather than
        // going on with the old levels.
        if (SaveManager* alive = self.Get()) alive->FinishStartSnapshot();
      });
}

void SaveManager::OnEnable() {
  // OnEnable can run again whenever the component is re-enabled; the start snapshot is taken once
  // per manager.
  if (snapshotTaken_) return;
  snapshotTaken_ = true;
  StartSnapshotInBackground();
}

void SaveManager::Update() {
  // A wait of zero only polls, so the frame is not held up. The valid() test comes first because
  // an empty future must not be waited on.
  if (pendingSnapshot_.valid() &&
      pendingSnapshot_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    FinishStartSnapshot();
  }
  const uint64_t changes = SyncRecord::Changes();
  if (changes == seenChanges_) return;
  seenChanges_ = changes;
  // A new generation makes the earlier timers void. With changes at 0.0 s and 0.6 s, the timer due
  // at 1.0 s finds a newer generation in changeWait_ and returns, and the one due at 1.6 s starts
  // the sync.
  const int generation = ++changeGeneration_;
  changeWait_ = generation;
  engine::Engine::Get().delays().After(kChangeSyncDelay, [self = engine::Ref<SaveManager>(this), generation] {
    SaveManager* alive = self.Get();
    if (!alive || alive->changeWait_ != generation) return;
    alive->changeWait_ = 0;
    alive->GetGameDataFromHttp();
  }, engine::Ref<engine::Object>(this));
}

void SaveManager::OnDestroy() {
  // The file is written whole before the manager goes; the levels it raises are raised again by
  // the next start's snapshot, which reads the same file.
  if (pendingSnapshot_.valid()) pendingSnapshot_.wait();
  if (unloadedListener_ != 0 && engine::Engine::HasInstance())
    engine::Engine::Get().scenes().RemoveSceneUnloadedListener(unloadedListener_);
  EventManager<GameSceneEvent>::RemoveListener(this);
  // A second manager being destroyed must not clear the slot of the registered one.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

bool SaveManager::Busy() const {
  // The last test covers the time between a change and the next Update, when no timer is set for
  // it yet.
  return StartSnapshotPending() || syncing_ || again_ || changeWait_ != 0 || SyncRecord::Changes() != seenChanges_;
}

// Each call uses up a version: from a stored version 4 the copy gets 5 and the profile keeps 5, so
// the next copy gets 6. The file is not written here.
SaveData SaveManager::CreatSaveDataFromLocal() {
  SaveData data = TakeSnapshot();
  data.version = PlayerLocalData::GetSaveVersion() + 1;
  PlayerLocalData::SetSaveVersion(data.version);
  return data;
}

void SaveManager::StartSnapshotInBackground() {
  // The profile and the catalogue are read here, on the main thread, as they are now; reading the
  // stored copy, merging, packing and writing work on that copy alone.
  LocalState state = GatherLocal();
  state.data.version = PlayerLocalData::GetSaveVersion() + 1;
  PlayerLocalData::SetSaveVersion(state.data.version);
  // The task owns the moved state and its own copy of the path and uses no member of the manager.
  // launch::async matters: a deferred task would never report ready to the poll in Update.
  pendingSnapshot_ = std::async(std::launch::async, [state = std::move(state), path = filePath_] {
    SaveData snapshot = Combine(state, StoredCopy(path));
    WriteSaveFile(path, snapshot);
    return snapshot;
  });
}

void SaveManager::FinishStartSnapshot() {
  if (!pendingSnapshot_.valid()) return;
  // get() waits if needed and leaves the future invalid, so the levels are applied once and
  // further calls return at the first line.
  const SaveData snapshot = pendingSnapshot_.get();
  ApplyLevels(snapshot);
}

bool SaveManager::StartSnapshotPending() const { return pendingSnapshot_.valid(); }

// Returns nothing both for a missing file and for one that does not read; Combine then works from
// the local state alone. It also runs on the start task, so it takes the path as an argument.
std::optional<SaveData> SaveManager::StoredCopy(const std::string& filePath) {
  if (!engine::FileSystem::Exists(filePath)) return std::nullopt;
  try {
    const std::optional<std::string> packed = engine::FileSystem::ReadText(filePath);
    if (!packed) throw std::runtime_error("cannot read it");
    return SaveData::FromJsonText(SaveData::Unpack(*packed));
  } catch (const std::exception& e) {
    // The profile still holds this device's progress; what it kept for others comes back from
    // the server.
    engine::Log::Warn(kTag, std::string("the save file does not read, taking the profile alone: ") + e.what());
    return std::nullopt;
  }
}

SaveData SaveManager::TakeSnapshot() {
  // This comes first so that the file is complete and the catalogue holds the raised levels before
  // either is read below.
  FinishStartSnapshot();
  return Combine(GatherLocal(), StoredCopy(filePath_));
}

SaveManager::LocalState SaveManager::GatherLocal() const {
  LocalState state;
  SaveData& data = state.data;
  if (VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance(); fb && fb->IsLoggedIn()) {
    const FBUserInfo& user = fb->GetUserInfo();
    data.person.name = user.name;
    data.person.avatar = user.avatarPatch;
    data.person.userId = user.userId;
  }
  data.person.coin = PlayerLocalData::Coin();
  data.person.star = PlayerLocalData::PlayerStar();
  data.version = PlayerLocalData::GetSaveVersion();
  DataManager* catalogue = DataManager::Instance();
  // Songs that share a song id share its level list: it goes in once.
  std::unordered_set<int> songIds;
  for (const SongDataPtr& song : catalogue->GetAllSongList()) {
    if (!songIds.insert(song->SongID).second) continue;
    for (const SongDataPtr& level : catalogue->GetLevelListBySongID(song->SongID)) {
      SongSaveData entry;
      entry.id = level->LevelID;
      entry.star = level->LevelStar;
      entry.score = level->LevelScore;
      entry.fav = level->IsFavorite == 1;
      data.songList.push_back(entry);
    }
  }
  for (int id = kFirstThemeId; id <= kLastThemeId; ++id) {
    if (PlayerLocalData::GetThemeUnlock(id)) data.themeList.push_back(id);
  }
  // The sync records are copied along with the progress, so that Combine needs nothing but its
  // arguments when it runs off the main thread.
  state.kept = SyncRecord::KeptLevels();
  state.base = SyncRecord::Base();
  state.deviceId = SyncRecord::DeviceId();
  state.ownCounts = SyncRecord::OwnCounts();
  return state;
}

// Scores and stars take the larger value and theme lists are joined: 900 points here and 1200 in
// the file give 1200. Person data, coins and version stay those of the local state.
SaveData SaveManager::Combine(const LocalState& state, const std::optional<SaveData>& stored) {
  SaveData data = state.data;
  std::unordered_map<int, const SongSaveData*> storedById;
  if (stored) {
    storedById.reserve(stored->songList.size());
    // The map points into stored, which outlives it. Of entries with the same id, emplace keeps
    // the first.
    for (const SongSaveData& entry : stored->songList) storedById.emplace(entry.id, &entry);
  }
  for (SongSaveData& entry : data.songList) {
    if (const auto it = storedById.find(entry.id); it != storedById.end()) {
      entry.score = std::max(entry.score, it->second->score);
      entry.star = std::max(entry.star, it->second->star);
      // A level kept for the server until this start: its mark is the one it came with.
      if (state.kept.count(entry.id)) entry.fav = entry.fav || it->second->fav;
      // What is left in the map after this loop are the levels that the local state does not have.
      storedById.erase(it);
    }
  }
  // The set drops duplicate ids and puts the list in ascending order.
  std::set<int> themes(data.themeList.begin(), data.themeList.end());
  SaveLedger ledger;
  if (stored) {
    // Levels this device does not know, as they came, in their order.
    for (const SongSaveData& entry : stored->songList) {
      // erase returns 1 the first time a leftover id is met and 0 after that, so a repeated id is
      // added once. Walking the list instead of the map keeps the file's order.
      if (storedById.erase(entry.id)) data.songList.push_back(entry);
    }
    themes.insert(stored->themeList.begin(), stored->themeList.end());
    if (stored->ledger) ledger = *stored->ledger;
  }
  data.themeList.assign(themes.begin(), themes.end());
  // The file contributes its device counts, but the base comes from the sync record. The merge
  // below leaves it as it is, because own has no base.
  ledger.base = state.base;
  SaveLedger own;
  // This device's counts meet those the file holds for it and the larger ones win; the other
  // devices' counts pass through unchanged.
  own.devices[state.deviceId] = state.ownCounts;
  data.ledger = SaveLedger::Merge(ledger, own);
  return data;
}

// Scores and stars are only raised here, so a level improved while the task was running keeps its
// newer result: 1500 in the catalogue stays when the snapshot says 1200.
void SaveManager::ApplyLevels(const SaveData& data) {
  DataManager* catalogue = DataManager::Instance();
  const std::set<int> wasKept = SyncRecord::KeptLevels();
  std::set<int> kept;
  for (const SongSaveData& entry : data.songList) {
    const SongDataPtr level = catalogue->GetLevelDataByLevelID(entry.id);
    if (!level) {
      // A level the catalogue does not know cannot be applied. Its id is remembered so that its
      // favourite mark can be taken over once the catalogue has the level.
      kept.insert(entry.id);
      continue;
    }
    if (level->LevelScore < entry.score) SongData::SetLevelScore(*level, entry.score);
    if (level->LevelStar < entry.star) SongData::SetLevelStar(*level, entry.star);
    // For a level that was not kept, the mark in the catalogue stands, as the player may have
    // changed it since the snapshot was gathered.
    if (wasKept.count(entry.id) && (level->IsFavorite == 1) != entry.fav) SongData::SetFavorite(*level, entry.fav ? 1 : 0);
  }
  // Replacing the whole set drops the levels that have just been applied, so their marks are not
  // taken from a snapshot again.
  SyncRecord::SetKeptLevels(kept);
}

bool SaveManager::SaveGameDataToJson(const SaveData& data) {
  // Without this wait the start task could write its older snapshot over the one saved here.
  FinishStartSnapshot();
  return WriteSaveFile(filePath_, data);
}

bool SaveManager::WriteSaveFile(const std::string& filePath, const SaveData& data) {
  if (!engine::FileSystem::WriteAtomic(filePath, SaveData::Pack(data.ToJsonText()))) {
    engine::Log::Error(kTag, "cannot write the save file " + filePath);
    return false;
  }
  return true;
}

// An empty result means that there is no file; a file that cannot be read or unpacked throws.
std::string SaveManager::LoadGameDataFromJson() {
  FinishStartSnapshot();
  if (!engine::FileSystem::Exists(filePath_)) return "";
  const std::optional<std::string> packed = engine::FileSystem::ReadText(filePath_);
  if (!packed) throw std::runtime_error("cannot read the save file");
  return SaveData::Unpack(*packed);
}

// Starts a sync, or does nothing without a sign-in or a known user id. The path is ThridLogin or a
// short delay, then GetHttpData and OnUserInfo, then a merge or a plain upload. Once syncing_ is
// set, the path has to end in EndSync; otherwise later requests would only set again_ and no sync
// would run.
void SaveManager::GetGameDataFromHttp() {
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  const bool signedIn = fb && fb->IsLoggedIn();
  if (!signedIn && userId_.empty()) return;
  if (syncing_) {
    // A flag, not a count: several requests during one sync lead to one more sync.
    again_ = true;
    return;
  }
  HttpSever* http = HttpSever::Instance();
  const engine::Ref<SaveManager> self(this);
  // The session token lives in memory only, so each start signs in to the game server again.
  if (signedIn && (userId_.empty() || !http->HasSessionToken())) {
    const FBUserInfo& user = fb->GetUserInfo();
    if (user.userId.empty()) {
      engine::Log::Error(kTag, "登陆失败:no social id to sign in with");
      return;
    }
    syncing_ = true;
    http->ThridLogin(user.userId, user.name, [self](bool ok, const std::string& text) {
      // The answer can arrive after the manager is destroyed; the Ref then gives null and the
      // answer is dropped.
      SaveManager* alive = self.Get();
      if (!alive) return;
      // A success answer carries the session token: only a failure's text is logged.
      if (!ok) {
        engine::Log::Error(kTag, "登陆失败:" + text);
        alive->EndSync("failed");
        return;
      }
      const std::optional<std::string> id = PayloadText(text, {"data", "user", "user_id"});
      if (!id || id->empty()) {
        engine::Log::Error(kTag, "登陆失败:answer without data.user.user_id");
        alive->EndSync("failed");
        return;
      }
      PlayerLocalData::SetUserId(*id);
      alive->userId_ = *id;
      alive->GetHttpData();
    });
  } else {
    syncing_ = true;
    engine::Engine::Get().delays().After(0.1, [self] {
      if (SaveManager* alive = self.Get()) alive->GetHttpData();
    });
  }
}

void SaveManager::GetHttpData() {
  syncing_ = true;
  if (userId_.empty()) {
    EndSync("failed");
    return;
  }
  const engine::Ref<SaveManager> self(this);
  HttpSever::Instance()->GetUserInfo(userId_, [self](bool ok, const std::string& text) {
    if (SaveManager* alive = self.Get()) alive->OnUserInfo(ok, text);
  });
}

void SaveManager::OnUserInfo(bool ok, const std::string& text) {
  if (!ok) {
    engine::Log::Error(kTag, "获取个人信息失败:" + text);
    EndSync("failed");
    return;
  }
  const std::optional<std::string> perData = PayloadText(text, {"data", "per_data"});
  // An empty text leaves nothing to merge, so this device's snapshot is sent. A missing member
  // goes through the throw below and is logged before the same upload.
  if (perData && perData->empty()) {
    PostHttpData();
    return;
  }
  SaveData server;
  try {
    if (!perData) throw std::runtime_error("answer without data.per_data");
    // The copy is decoded completely before any of it is used, so a failure halfway leaves the
    // local progress untouched.
    server = SaveData::FromJsonText(SaveData::Unpack(*perData));
  } catch (const std::exception& e) {
    // Nothing of the server's copy was applied; a snapshot of this device replaces it.
    engine::Log::Error(kTag, std::string("服务器数据解码出错 ") + e.what());
    PostHttpData();
    return;
  }
  MergeWithServer(server);
}

SaveMerge::Device SaveManager::ThisDevice() const {
  SaveMerge::Device device;
  device.id = SyncRecord::DeviceId();
  device.syncedFavourites = SyncRecord::SyncedFavourites();
  // The results panel counts the stars of normal levels of the song list only.
  device.countsStars = [](int levelId) {
    const SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(levelId);
    // A level missing from the catalogue is counted as well, since its difficulty cannot be looked
    // up here.
    return !level || (level->Difficulty == SongDifficulty::Normal && !level->isDailySong);
  };
  return device;
}

void SaveManager::MergeWithServer(const SaveData& server) {
  // Taken after the server has answered, so progress made during the wait is part of the merge.
  const SaveData local = SnapshotForSending();
  const SaveData merged = SaveMerge::Merge(server, local, ThisDevice());
  if (!SaveMerge::SameProgress(merged, local)) engine::Log::Info(kTag, "把数据保存到本地");
  // Applied before the upload, so the server's progress is kept here even if sending fails.
  UpdateLocalData(merged);
  // The server already holds this progress: the file is written, but no new version is made and
  // nothing is uploaded.
  if (SaveMerge::SameProgress(merged, server)) {
    SaveGameDataToJson(merged);
    SyncRecord::SetSyncedFavourites(Favourites(merged));
    EndSync("same");
    return;
  }
  engine::Log::Info(kTag, "把数据上传");
  Send(merged);
}

void SaveManager::PostHttpData() {
  syncing_ = true;
  Send(SnapshotForSending());
}

SaveData SaveManager::SnapshotForSending() {
  // Everything that asked for a sync so far is in this snapshot: no later sync is needed for it.
  seenChanges_ = SyncRecord::Changes();
  // Zero matches no timer's generation, so a delayed sync that is still waiting is dropped. A
  // change counted after seenChanges_ was read still differs from it and gets its own sync.
  changeWait_ = 0;
  again_ = false;
  return TakeSnapshot();
}

void SaveManager::Send(SaveData copy) {
  // The new version lies above both the copy's and the profile's: 8 and 11 give 12.
  copy.version = std::max(copy.version, PlayerLocalData::GetSaveVersion()) + 1;
  PlayerLocalData::SetSaveVersion(copy.version);
  FinishStartSnapshot();
  // Built and packed once: the file and the server get the same bytes.
  const std::string json = copy.ToJsonText();
  const std::string packed = SaveData::Pack(json);
  // A failed write is logged and the upload goes on, as the packed text is already in memory.
  if (!engine::FileSystem::WriteAtomic(filePath_, packed)) engine::Log::Error(kTag, "cannot write the save file " + filePath_);
  engine::Log::Info(kTag, "上传的本地数据:" + json);
  const engine::Ref<SaveManager> self(this);
  // The favourites are captured as sent. Marks the player changes before the answer arrives must
  // not be recorded as synced, and a failed upload records none.
  HttpSever::Instance()->UpdateUserInfo(
      userId_, packed, [self, favourites = Favourites(copy)](bool ok, const std::string& text) {
        SaveManager* alive = self.Get();
        if (ok) {
          engine::Log::Info(kTag, "更新个人信息成功:" + text);
        } else {
          engine::Log::Error(kTag, "更新个人信息失败:" + text);
        }
        if (!alive) return;
        if (ok) SyncRecord::SetSyncedFavourites(favourites);
        alive->EndSync(ok ? "sent" : "failed");
      });
}

void SaveManager::EndSync(const std::string& outcome) {
  // Cleared before the repeated call below, which would otherwise see a running sync and only set
  // again_. A failed sync is not repeated unless another request came in meanwhile.
  syncing_ = false;
  lastOutcome_ = outcome;
  if (!again_) return;
  again_ = false;
  GetGameDataFromHttp();
}

// Takes the scores, stars and marks of known levels as they stand, even when lower, because the
// merge has already decided them. The Adopt calls keep merged totals out of this device's ledger;
// through the plain setters they would be counted as new changes made here.
void SaveManager::UpdateLocalData(const SaveData& saveData) {
  // Levels from the start snapshot must go in first; applied later, they could raise values that
  // this copy has just set.
  FinishStartSnapshot();
  PlayerLocalData::AdoptCoin(saveData.person.coin);
  PlayerLocalData::SetPlayerStar(saveData.person.star);
  PlayerLocalData::SetSaveVersion(saveData.version);
  const SaveLedger ledger = saveData.LedgerOrLegacy();
  // If the ledger has no entry for this device, its own counts stay as they are.
  if (const auto own = ledger.devices.find(SyncRecord::DeviceId()); own != ledger.devices.end())
    SyncRecord::AdoptOwnCounts(own->second);
  SyncRecord::SetBase(ledger.base);
  // The sums are 64-bit and can exceed an int, so they are capped before the cast.
  PlayerLocalData::AdoptBattleGames(static_cast<int>(std::min<int64_t>(ledger.Sum(SaveLedger::kBattles), INT32_MAX)),
                                    static_cast<int>(std::min<int64_t>(ledger.Sum(SaveLedger::kBattleWins), INT32_MAX)));
  DataManager* catalogue = DataManager::Instance();
  std::set<int> kept;
  for (const SongSaveData& entry : saveData.songList) {
    const SongDataPtr level = catalogue->GetLevelDataByLevelID(entry.id);
    if (!level) {
      kept.insert(entry.id);
      continue;
    }
    if (level->LevelScore != entry.score) SongData::SetLevelScore(*level, entry.score);
    if (level->LevelStar != entry.star) SongData::SetLevelStar(*level, entry.star);
    if ((level->IsFavorite == 1) != entry.fav) SongData::SetFavorite(*level, entry.fav ? 1 : 0);
    PlayerLocalData::UnlockSong(entry.id);
  }
  SyncRecord::SetKeptLevels(kept);
  for (int id : saveData.themeList) {
    if (id < kFirstThemeId || id > kLastThemeId) continue;  // kept in the copy for a later build
    PlayerLocalData::SetThemeUnlock(id, true);
  }
}
