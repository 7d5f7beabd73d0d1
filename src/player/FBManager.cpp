/*
 * Drives the social sign-in from the stored flag to the avatar on screen. Init restores the saved
 * record or, when a field is missing, fetches it; Login goes through the SDK first. Both fetches
 * end in OnUserInfo, which validates the profile, stores it, answers the waiting callback through
 * FinishLogin and then lets UpdateAvatar refresh or download the picture. The signed-in state is
 * the stored flag, which is separate from the SDK's own session, so the two can differ. The
 * answers to sign-in, fetch and download hold a Ref and do nothing once the manager is gone.
 */
#include "player/FBManager.h"

#include "content/FileTool.h"
#include "content/GameConfig.h"
#include "content/JsonText.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "player/SocialLoginService.h"

namespace VorniskTools {

namespace {

constexpr const char* kTag = "FBManager";

engine::KeyValueStore& Store() { return engine::KeyValueStore::Get(); }

void WriteIfChanged(const char* key, const std::string& value) {
  if (Store().GetString(key) != value) Store().SetString(key, value);
}

// Only pictures from the web are fetched: a file:// or other address from outside could read
// local files.
bool IsWebAddress(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

}  // namespace

SocialLoginSdk& FBManager::sdk() { return SocialLoginService::Sdk(); }

bool FBManager::IsLoggedIn() const { return Store().GetString(kLoggedInKey) == "true"; }

void FBManager::Init() {
  if (isInit_) return;
  isInit_ = true;
  if (sdk().IsInitialized()) {
    sdk().ActivateApp();
  } else {
    sdk().Init(
        [] {
          SocialLoginSdk& service = SocialLoginService::Sdk();
          if (service.IsInitialized()) {
            service.ActivateApp();
          } else {
            engine::Log::Error(kTag, "the social login service did not initialise");
          }
        },
        [](bool isGameShown) { engine::Engine::Get().time().SetTimeScale(isGameShown ? 1.0 : 0.0); });
  }
  if (IsLoggedIn()) {
    ReadStoredUser();
    engine::Log::Info(kTag, "已经登陆了,读取本地数据");
    // One empty field is enough to distrust the stored record and fetch it again; a complete one
    // is used without any request.
    if (!userInfo_.userId.empty() && !userInfo_.name.empty() && !userInfo_.avatarUrl.empty() &&
        !userInfo_.avatarPatch.empty()) {
      InvokeRefreshAvatar();
    } else {
      FetchUserInfo();
    }
  } else {
    // While signed out the path is the folder itself, which GetAvatarSp rejects with its directory
    // test.
    userInfo_.avatarPatch = GameConfig::avatarPatch();
    engine::FileSystem::CreateDirectories(userInfo_.avatarPatch);
  }
}

void FBManager::ReadStoredUser() {
  userInfo_.userId = Store().GetString(kIdKey);
  userInfo_.name = Store().GetString(kNameKey);
  userInfo_.avatarPatch = Store().GetString(kAvatarPathKey);
  userInfo_.avatarUrl = Store().GetString(kAvatarUrlKey);
}

void FBManager::Login(std::function<void(bool)> result) {
  if (IsLoggedIn()) return;
  // Kept in both branches below: a press of the sign-in button always gets its answer.
  pendingResult_ = std::move(result);
  // The SDK may still hold a session although the stored flag is not "true"; then no sign-in
  // screen is needed and the profile is fetched at once.
  if (sdk().IsLoggedIn()) {
    FetchUserInfo();
    Store().SetString(kLoggedInKey, "true");
    return;
  }
  const engine::Ref<FBManager> self(this);
  sdk().LogInWithReadPermissions({"public_profile"}, [self](const SocialLoginSdk::LoginResult& answer) {
    FBManager* alive = self.Get();
    if (!alive) return;
    if (answer.loggedIn) {
      alive->userInfo_.userId = alive->sdk().AccessTokenUserId();
      Store().SetString(kLoggedInKey, "true");
      alive->FetchUserInfo();
    } else {
      engine::Log::Error(kTag, "login error " + answer.error);
      // A cancelled sign-in ends here too, since only loggedIn is examined.
      alive->FinishLogin(false);
    }
  });
}

void FBManager::FetchUserInfo() {
  const engine::Ref<FBManager> self(this);
  sdk().API(kGraphQuery, [self](const SocialLoginSdk::GraphResult& answer) {
    if (FBManager* alive = self.Get()) alive->OnUserInfo(answer.rawResult, answer.error);
  });
}

void FBManager::OnUserInfo(const std::string& rawResult, const std::string& error) {
  // Only an empty body counts as a failed request; an error text that arrives with a body is
  // logged and the body is still parsed.
  if (rawResult.empty()) {
    FinishLogin(false);
    return;
  }
  engine::Log::Info(kTag, "fb登陆信息:" + error);
  FBUserInfo fetched;
  try {
    const JsonText::Value profile = JsonText::Parse(rawResult);
    // Thrown so that valid JSON of the wrong shape, such as a list, takes the same failure path as
    // text that does not parse.
    if (!profile.is_object()) throw std::runtime_error("not a JSON object");
    fetched.name = profile.value("name", "");
    fetched.userId = profile.value("id", "");
    const auto picture = profile.find("picture");
    if (picture != profile.end() && picture->is_object()) {
      const auto data = picture->find("data");
      if (data != picture->end() && data->is_object()) fetched.avatarUrl = data->value("url", "");
    }
  } catch (const std::exception& e) {
    engine::Log::Error(kTag, std::string("the profile answer does not read: ") + e.what());
    FinishLogin(false);
    return;
  }
  // The id names the picture file: it must stay one plain name inside the avatar folder.
  if (!engine::FileSystem::IsSafeFileName(fetched.userId)) {
    engine::Log::Error(kTag, "the profile answer has no usable id");
    FinishLogin(false);
    return;
  }
  fetched.avatarPatch = GameConfig::avatarPatch() + fetched.userId + ".bytes";
  userInfo_ = fetched;
  engine::Log::Info(kTag, "userInfo.id=" + userInfo_.userId);
  engine::Log::Info(kTag, "userInfo.name=" + userInfo_.name);
  engine::Log::Info(kTag, "userInfo.avatarUrl=" + userInfo_.avatarUrl);

  // Read before the writes below replace it: UpdateAvatar needs the old address to tell whether
  // the picture on disk is still current.
  const std::string previousUrl = Store().GetString(kAvatarUrlKey);
  WriteIfChanged(kIdKey, userInfo_.userId);
  WriteIfChanged(kNameKey, userInfo_.name);
  WriteIfChanged(kAvatarPathKey, userInfo_.avatarPatch);
  WriteIfChanged(kAvatarUrlKey, userInfo_.avatarUrl);
  // The login is answered before any picture work, so a slow or failed download cannot hold it up
  // or turn it into a failure.
  FinishLogin(true);
  UpdateAvatar(previousUrl);
}

void FBManager::UpdateAvatar(const std::string& previousUrl) {
  // Both conditions matter: the file name depends only on the user id, so a player who changes
  // pictures has an old file at the same path and only the address shows it.
  if (engine::FileSystem::Exists(userInfo_.avatarPatch) && previousUrl == userInfo_.avatarUrl) {
    InvokeRefreshAvatar();
    return;
  }
  if (!IsWebAddress(userInfo_.avatarUrl)) {
    engine::Log::Warn(kTag, "no picture address to download the avatar from");
    InvokeRefreshAvatar();
    return;
  }
  const engine::Ref<FBManager> self(this);
  FileTool::DownLoadFile(userInfo_.avatarUrl, userInfo_.avatarPatch, [self](bool) {
    FBManager* alive = self.Get();
    if (!alive) return;
    alive->avatarSprite_.reset();  // a new picture replaces the cached one
    alive->InvokeRefreshAvatar();
  });
}

// Ends a sign-in by answering its callback once. A fetch started by Init has no callback waiting,
// so its failure leaves the stored flag alone.
void FBManager::FinishLogin(bool ok) {
  // A failed fetch after the SDK signed in leaves the player signed out, so the button stays.
  if (!ok && pendingResult_) Store().SetString(kLoggedInKey, "false");
  // Taken out of the member before the call, so a callback that starts another Login does not have
  // its new callback wiped afterwards.
  std::function<void(bool)> result = std::move(pendingResult_);
  pendingResult_ = nullptr;
  if (result) result(ok);
}

void FBManager::InvokeRefreshAvatar() { refreshAvatar.Invoke(); }

// A null sprite is not remembered as a result, so each call tries the file again until one loads.
std::shared_ptr<engine::Sprite> FBManager::GetAvatarSp() {
  if (!avatarSprite_ && engine::FileSystem::Exists(userInfo_.avatarPatch) &&
      !engine::FileSystem::IsDirectory(userInfo_.avatarPatch)) {
    avatarSprite_ = FileTool::GetSprite2dFromFile(userInfo_.avatarPatch);
  }
  return avatarSprite_;
}

// Id, name, path and address stay in the store, so signing in again with an unchanged picture
// whose file still exists needs no download.
void FBManager::Logout() {
  Store().SetString(kLoggedInKey, "false");
  sdk().LogOut();
}

}  // namespace VorniskTools
