#pragma once
#include <functional>
#include <memory>
#include <string>

#include "player/AvatarRefresh.h"
#include "player/FBUserInfo.h"
#include "base/Singleton.h"

namespace engine {
struct Sprite;
}

class SocialLoginSdk;

namespace VorniskTools {

// The social login: signs the player in, fetches id, name and picture address, keeps them in the
// key-value store, downloads the picture once and tells subscribed panels when it changes.
class FBManager : public Singleton<FBManager> {
 public:
  static constexpr const char* kLoggedInKey = "VorniskTools_facebookIsLoggedIn";
  static constexpr const char* kIdKey = "VorniskTools_facebookID";
  static constexpr const char* kNameKey = "VorniskTools_facebookName";
  static constexpr const char* kAvatarPathKey = "VorniskTools_facebookAvatarPath";
  static constexpr const char* kAvatarUrlKey = "VorniskTools_facebookAvatarUrl";
  static constexpr const char* kGraphQuery = "me?fields=id,name,picture{url}";

  void Init() override;
  bool IsLoggedIn() const;
  // result(true) once the user record is known, result(false) on failure or cancel; nothing at
  // all when already signed in.
  void Login(std::function<void(bool)> result);
  const FBUserInfo& GetUserInfo() const { return userInfo_; }
  // Loaded from avatarPatch on first use and cached; null while there is no picture file.
  std::shared_ptr<engine::Sprite> GetAvatarSp();
  void Logout();

  AvatarRefresh refreshAvatar;
  bool isInit() const { return isInit_; }

 private:
  void FetchUserInfo();
  void OnUserInfo(const std::string& rawResult, const std::string& error);
  void ReadStoredUser();
  void UpdateAvatar(const std::string& previousUrl);
  void FinishLogin(bool ok);
  void InvokeRefreshAvatar();
  SocialLoginSdk& sdk();

  FBUserInfo userInfo_;
  bool isInit_ = false;
  std::shared_ptr<engine::Sprite> avatarSprite_;
  std::function<void(bool)> pendingResult_;
};

}  // namespace VorniskTools
