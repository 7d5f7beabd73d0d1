#pragma once
#include <functional>
#include <string>
#include <vector>

// What a social login SDK offers the game. Callbacks arrive on the main thread, on a later frame.
class SocialLoginSdk {
 public:
  struct LoginResult {
    bool loggedIn = false;
    bool cancelled = false;
    std::string error;
  };
  struct GraphResult {
    std::string rawResult;  // empty when the request brought no answer
    std::string error;
  };
  using InitComplete = std::function<void()>;
  // true when the game is shown again, false while the SDK's own screen covers it.
  using HideUnity = std::function<void(bool isGameShown)>;

  virtual ~SocialLoginSdk() = default;
  virtual bool IsInitialized() const = 0;
  virtual void Init(InitComplete onInitComplete, HideUnity onHideUnity) = 0;
  virtual void ActivateApp() = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                        std::function<void(const LoginResult&)> done) = 0;
  // The user id of the current access token; empty when signed out.
  virtual std::string AccessTokenUserId() const = 0;
  // A graph GET request such as "me?fields=id,name,picture{url}".
  virtual void API(const std::string& query, std::function<void(const GraphResult&)> done) = 0;
  virtual void LogOut() = 0;
};
