#pragma once
#include <memory>
#include <string>
#include <vector>

#include "player/SocialLoginSdk.h"

// The social login service of this build: signs in one of the configured accounts and answers the
// profile graph request with JSON, in-process. It can be told to fail or to be cancelled, and to
// answer the graph request badly, so every branch of a sign-in can be played.
class LocalSocialLogin : public SocialLoginSdk {
 public:
  struct Account {
    std::string id;
    std::string name;
    std::string pictureUrl;
  };
  enum class Outcome { Succeed, Fail, Cancel };
  enum class GraphAnswer { Profile, Empty, NotJson };

  static constexpr const char* kProfileQuery = "me?fields=id,name,picture{url}";
  // "id,name[,pictureUrl]" of the account to sign in; the default account otherwise.
  static constexpr const char* kAccountEnvironmentVariable = "TEMPOSIGHT_SOCIAL_ACCOUNT";
  // "succeed", "fail" or "cancel".
  static constexpr const char* kOutcomeEnvironmentVariable = "TEMPOSIGHT_SOCIAL_OUTCOME";
  // The default account; the content pack carries its picture (kDefaultPicture in the avatar folder).
  static constexpr const char* kDefaultAccountId = "1000000001";
  static constexpr const char* kDefaultPicture = "1000000001.png";

  explicit LocalSocialLogin(std::vector<Account> accounts = {DefaultAccount()});
  // Configured from the environment, for the game binary.
  static std::unique_ptr<LocalSocialLogin> FromEnvironment();
  static Account DefaultAccount();

  // Which account the next sign-in picks, and how the service behaves.
  void SelectAccount(size_t index) { selected_ = index < accounts_.size() ? index : selected_; }
  void SetOutcome(Outcome outcome) { outcome_ = outcome; }
  void SetGraphAnswer(GraphAnswer answer) { graphAnswer_ = answer; }
  void SetInitFails(bool fails) { initFails_ = fails; }
  void SetAccounts(std::vector<Account> accounts);

  // Calls the game made, for tests.
  int loginRequests() const { return loginRequests_; }
  int graphRequests() const { return graphRequests_; }
  const std::vector<std::string>& lastPermissions() const { return lastPermissions_; }

  bool IsInitialized() const override { return initialized_; }
  void Init(InitComplete onInitComplete, HideUnity onHideUnity) override;
  void ActivateApp() override { ++activations_; }
  bool IsLoggedIn() const override { return !sessionUser_.empty(); }
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const LoginResult&)> done) override;
  std::string AccessTokenUserId() const override { return sessionUser_; }
  void API(const std::string& query, std::function<void(const GraphResult&)> done) override;
  void LogOut() override { sessionUser_.clear(); }

  int activations() const { return activations_; }

 private:
  const Account* SessionAccount() const;
  std::string ProfileJson(const Account& account) const;

  std::vector<Account> accounts_;
  size_t selected_ = 0;
  Outcome outcome_ = Outcome::Succeed;
  GraphAnswer graphAnswer_ = GraphAnswer::Profile;
  bool initFails_ = false;
  bool initialized_ = false;
  HideUnity onHideUnity_;
  std::string sessionUser_;
  int loginRequests_ = 0;
  int graphRequests_ = 0;
  int activations_ = 0;
  std::vector<std::string> lastPermissions_;
};
