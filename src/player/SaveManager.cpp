/*
 * Takes a numbered snapshot of the profile at start, writes it to disk and later reconciles it
 * with the game server. A sync runs from GetGameDataFromHttp, through a sign-in if one is needed,
 * to GetHttpData, OnUserInfo and MergeWithServer, which either applies the server's copy with
 * UpdateLocalData or sends the file with PostHttpData. The comparison and the upload both work
 * from the save file, not from the live profile, so the file has to be written before a sync can
 * send current progress. Server callbacks that use the component hold a weak handle and check it
 * first.
 */
#include "player/SaveManager.h"

#include <stdexcept>

#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/JsonText.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "player/FBManager.h"
#include "player/HttpSever.h"
#include "player/PlayerLocalData.h"

namespace {

constexpr const char* kTag = "SaveManager";
constexpr int kFirstThemeId = 2;
constexpr int kLastThemeId = 7;

// A function-local static is built on first use, so there is no dependence on the initialisation
// order of other globals.
engine::Ref<SaveManager>& CurrentInstance() {
  static engine::Ref<SaveManager> instance;
  return instance;
}

// data.<member> of a success envelope as text; nothing when it is missing or not a text/number.
std::optional<std::string> PayloadText(const std::string& body, std::initializer_list<const char*> path) {
  // Text that does not parse gives the same empty result as a missing member, so callers test one
  // condition instead of catching exceptions.
  try {
    const auto root = VorniskTools::JsonText::Parse(body);
    const VorniskTools::JsonText::Value* node = &root;
    // Descends one object per name: {"data", "user", "user_id"} goes from the root into data, then
    // user, and ends on the user_id value. A step that meets something other than an object stops
    // the search.
    for (const char* member : path) {
      if (!node->is_object()) return std::nullopt;
      const auto it = node->find(member);
      if (it == node->end()) return std::nullopt;
      node = &*it;
    }
    return VorniskTools::JsonText::ValueText(*node);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The new component is not recorded here; Awake does that. The object goes into the persistent
// scene so that it outlasts scene changes.
SaveManager* SaveManager::Instance() {
  if (SaveManager* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("SaveManager", world.persistentScene());
  return object->AddComponent<SaveManager>();
}

bool SaveManager::HasInstance() { return static_cast<bool>(CurrentInstance()); }

std::string SaveManager::SaveFilePath() { return GameConfig::persistentDataPath() + "/SavaData/data.json"; }

void SaveManager::Awake() {
  // The first component to wake keeps the role; a later one does not displace it.
  if (!CurrentInstance()) CurrentInstance() = engine::Ref<SaveManager>(this);
  filePath_ = SaveFilePath();
  userId_ = PlayerLocalData::GetUserId();
}

void SaveManager::OnEnable() {
  // Taking a snapshot raises the stored version, so without this flag disabling and enabling the
  // component would make the local copy look newer with no progress behind it.
  if (snapshotTaken_) return;
  snapshotTaken_ = true;
  SaveGameDataToJson(CreatSaveDataFromLocal());
}

void SaveManager::OnDestroy() {
  // A duplicate that goes away must not clear the handle of the registered instance.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

SaveData SaveManager::CreatSaveDataFromLocal() {
  SaveData data;
  // Without a signed-in user the name, avatar and user id keep the defaults of PersonData, while
  // the rest of the snapshot is filled as usual.
  if (VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance(); fb && fb->IsLoggedIn()) {
    const FBUserInfo& user = fb->GetUserInfo();
    data.person.name = user.name;
    data.person.avatar = user.avatarPatch;
    data.person.userId = user.userId;
  }
  data.person.coin = PlayerLocalData::Coin();
  data.person.star = PlayerLocalData::PlayerStar();
  // With a stored version of 4 the snapshot gets 5 and 5 is stored, so the next one gets 6. The
  // counter moves before the file is written, which means a failed write still uses up a number.
  data.version = PlayerLocalData::GetSaveVersion() + 1;
  PlayerLocalData::SetSaveVersion(data.version);
  DataManager* catalogue = DataManager::Instance();
  for (const SongDataPtr& song : catalogue->GetAllSongList()) {
    // Entries are per level, not per song: a song with three levels adds three entries, each keyed
    // by its LevelID, the same key UpdateLocalData looks up.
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
  return data;
}

bool SaveManager::SaveGameDataToJson(const SaveData& data) {
  if (!engine::FileSystem::WriteAtomic(filePath_, SaveData::Pack(data.ToJsonText()))) {
    engine::Log::Error(kTag, "cannot write the save file " + filePath_);
    return false;
  }
  return true;
}

std::string SaveManager::LoadGameDataFromJson() {
  // No file is a normal state and gives an empty string, while a file that exists but cannot be
  // read throws. MergeWithServer relies on the difference: empty text lets the server's copy be
  // applied without a comparison.
  if (!engine::FileSystem::Exists(filePath_)) return "";
  const std::optional<std::string> packed = engine::FileSystem::ReadText(filePath_);
  if (!packed) throw std::runtime_error("cannot read the save file");
  return SaveData::Unpack(*packed);
}

void SaveManager::GetGameDataFromHttp() {
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  const bool signedIn = fb && fb->IsLoggedIn();
  HttpSever* http = HttpSever::Instance();
  // The answers may arrive after this component is destroyed, so the callbacks capture this handle
  // and not the bare pointer.
  const engine::Ref<SaveManager> self(this);
  // The session token lives in memory only, so each start signs in to the game server again.
  if (signedIn && (userId_.empty() || !http->HasSessionToken())) {
    // Reached when the player is signed in and either the id or the token is absent. A stored id
    // alone is not enough: after a restart the token is gone, so the sign-in runs again and
    // fetches the data from its own callback.
    const FBUserInfo& user = fb->GetUserInfo();
    http->ThridLogin(user.userId, user.name, [self](bool ok, const std::string& text) {
      SaveManager* alive = self.Get();
      if (!alive) return;
      // A success answer carries the session token: only a failure's text is logged.
      if (!ok) {
        engine::Log::Error(kTag, "登陆失败:" + text);
        return;
      }
      const std::optional<std::string> id = PayloadText(text, {"data", "user", "user_id"});
      if (!id || id->empty()) {
        engine::Log::Error(kTag, "登陆失败:answer without data.user.user_id");
        return;
      }
      // The id goes to the profile for later starts and to the member for this one; GetHttpData
      // reads the member, so it must be set before that call.
      PlayerLocalData::SetUserId(*id);
      alive->userId_ = *id;
      alive->GetHttpData();
    });
  } else if (!userId_.empty()) {
    engine::Engine::Get().delays().After(0.1, [self] {
      if (SaveManager* alive = self.Get()) alive->GetHttpData();
    });
  }
}

void SaveManager::GetHttpData() {
  const engine::Ref<SaveManager> self(this);
  HttpSever::Instance()->GetUserInfo(userId_, [self](bool ok, const std::string& text) {
    if (SaveManager* alive = self.Get()) alive->OnUserInfo(ok, text);
  });
}

void SaveManager::OnUserInfo(bool ok, const std::string& text) {
  if (!ok) {
    engine::Log::Error(kTag, "获取个人信息失败:" + text);
    return;
  }
  const std::optional<std::string> perData = PayloadText(text, {"data", "per_data"});
  // An empty per_data means the server has no copy yet, so the local one is uploaded without an
  // error. A missing per_data is treated as a bad answer: it is logged first and then also leads
  // to an upload.
  if (perData && perData->empty()) {
    PostHttpData();
    return;
  }
  try {
    if (!perData) throw std::runtime_error("answer without data.per_data");
    MergeWithServer(*perData);
  } catch (const std::exception& e) {
    // Nothing of the server's copy was applied; the local snapshot replaces it.
    engine::Log::Error(kTag, std::string("服务器数据解码出错 ") + e.what());
    PostHttpData();
  }
}

void SaveManager::MergeWithServer(const std::string& perData) {
  // Both snapshots are parsed completely before anything is applied, so a damaged one throws while
  // the profile is still untouched.
  const SaveData server = SaveData::FromJsonText(SaveData::Unpack(perData));
  const std::string localText = LoadGameDataFromJson();
  if (localText.empty()) {
    UpdateLocalData(server);
    engine::Log::Info(kTag, "本地数据为空");
    return;
  }
  const SaveData local = SaveData::FromJsonText(localText);
  // With local 5 and server 9 the server's copy is applied; with local 6 and server 5 the local
  // file is uploaded; equal versions need no transfer. Since each start raises the local version
  // by one, a device that was last in step with the server normally uploads.
  if (local.version < server.version) {
    engine::Log::Info(kTag, "把数据保存到本地");
    UpdateLocalData(server);
  } else if (server.version < local.version) {
    engine::Log::Info(kTag, "把数据上传");
    PostHttpData();
  }
}

void SaveManager::PostHttpData() {
  std::string json;
  try {
    // Unpacking the file first keeps a damaged one from being sent over the server's copy.
    json = LoadGameDataFromJson();
  } catch (const std::exception& e) {
    engine::Log::Error(kTag, std::string("上传失败: the save file does not unpack: ") + e.what());
    return;
  }
  engine::Log::Info(kTag, "上传的本地数据:" + json);
  // This callback captures nothing and just logs, so it does not need the component to be alive.
  HttpSever::Instance()->UpdateUserInfo(userId_, SaveData::Pack(json), [](bool ok, const std::string& text) {
    if (ok) {
      engine::Log::Info(kTag, "更新个人信息成功:" + text);
    } else {
      engine::Log::Error(kTag, "更新个人信息失败:" + text);
    }
  });
}

void SaveManager::UpdateLocalData(const SaveData& saveData) {
  PlayerLocalData::SetCoin(saveData.person.coin);
  PlayerLocalData::SetPlayerStar(saveData.person.star);
  // Adopting the server's number keeps the sequence going: after applying version 9 the next local
  // snapshot is 10.
  PlayerLocalData::SetSaveVersion(saveData.version);
  DataManager* catalogue = DataManager::Instance();
  for (const SongSaveData& entry : saveData.songList) {
    const SongDataPtr level = catalogue->GetLevelDataByLevelID(entry.id);
    if (!level) {
      engine::Log::Warn(kTag, "skipping level " + std::to_string(entry.id) + ": not in the catalogue");
      continue;
    }
    SongData::SetLevelScore(*level, entry.score);
    SongData::SetLevelStar(*level, entry.star);
    SongData::SetFavorite(*level, entry.fav ? 1 : 0);
    PlayerLocalData::UnlockSong(entry.id);
  }
  // Themes are only added: one that is unlocked locally but absent from the list stays unlocked.
  // The bounds match the ids CreatSaveDataFromLocal collects.
  for (int id : saveData.themeList) {
    if (id < kFirstThemeId || id > kLastThemeId) {
      engine::Log::Warn(kTag, "skipping theme " + std::to_string(id) + ": no such theme");
      continue;
    }
    PlayerLocalData::SetThemeUnlock(id, true);
  }
}
