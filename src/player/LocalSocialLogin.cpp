/*
 * Plays a social login service in-process, with each answer queued for a later frame. The queued
 * closures read the chosen account, outcome and graph answer when they run, so a change made
 * between request and answer still counts. A successful sign-in writes sessionUser_, and a later
 * profile request looks that id up in accounts_. Every closure captures this, so the object has to
 * outlive its pending answers.
 */
#include "player/LocalSocialLogin.h"

#include <cstdlib>
#include <sstream>
#include <utility>

#include "content/GameConfig.h"
#include "content/JsonText.h"
#include "engine/app/Engine.h"

namespace {

// Answers come on a later frame, as a real SDK's do; unscaled, because the game's time stands
// still while the SDK's screen covers it.
void Later(std::function<void()> action) { engine::Engine::Get().delays().AfterUnscaled(0.0, std::move(action)); }

// Empty parts in the middle are kept and a trailing one is dropped: "7,,x" gives three parts,
// "7,Ann," gives two, and an empty text gives none.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ',')) parts.push_back(part);
  return parts;
}

}  // namespace

LocalSocialLogin::LocalSocialLogin(std::vector<Account> accounts) { SetAccounts(std::move(accounts)); }

void LocalSocialLogin::SetAccounts(std::vector<Account> accounts) {
  // The list is never left empty and the index goes back to 0, so accounts_[selected_] in the
  // sign-in answer stays in range.
  accounts_ = accounts.empty() ? std::vector<Account>{DefaultAccount()} : std::move(accounts);
  selected_ = 0;
}

LocalSocialLogin::Account LocalSocialLogin::DefaultAccount() {
  return {kDefaultAccountId, "Player", GameConfig::avatarURL() + kDefaultPicture};
}

std::unique_ptr<LocalSocialLogin> LocalSocialLogin::FromEnvironment() {
  auto sdk = std::make_unique<LocalSocialLogin>();
  if (const char* account = std::getenv(kAccountEnvironmentVariable); account && *account) {
    const std::vector<std::string> parts = SplitCommas(account);
    // "7,Ann" signs in Ann without a picture; a lone id or an empty id leaves the default account
    // in place.
    if (parts.size() >= 2 && !parts[0].empty()) {
      Account configured{parts[0], parts[1], parts.size() >= 3 ? parts[2] : ""};
      sdk->SetAccounts({configured});
    }
  }
  // Any other text, "succeed" included, leaves the initial outcome, which is success.
  if (const char* outcome = std::getenv(kOutcomeEnvironmentVariable); outcome) {
    const std::string text = outcome;
    if (text == "fail") sdk->SetOutcome(Outcome::Fail);
    if (text == "cancel") sdk->SetOutcome(Outcome::Cancel);
  }
  return sdk;
}

void LocalSocialLogin::Init(InitComplete onInitComplete, HideUnity onHideUnity) {
  onHideUnity_ = std::move(onHideUnity);
  Later([this, done = std::move(onInitComplete)] {
    // The callback runs after a failed start too, so the caller learns the result from
    // IsInitialized.
    initialized_ = !initFails_;
    if (done) done();
  });
}

void LocalSocialLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                std::function<void(const LoginResult&)> done) {
  ++loginRequests_;
  lastPermissions_ = permissions;
  // The sign-in screen covers the game until the answer.
  if (onHideUnity_) onHideUnity_(false);
  Later([this, done = std::move(done)] {
    LoginResult result;
    switch (outcome_) {
      case Outcome::Succeed:
        // Only success touches the session; after a refusal or a cancel an earlier sign-in still
        // holds.
        sessionUser_ = accounts_[selected_].id;
        result.loggedIn = true;
        break;
      case Outcome::Fail:
        result.error = "the social login service refused the sign-in";
        break;
      case Outcome::Cancel:
        result.cancelled = true;
        result.error = "cancelled by the player";
        break;
    }
    if (onHideUnity_) onHideUnity_(true);
    if (done) done(result);
  });
}

const LocalSocialLogin::Account* LocalSocialLogin::SessionAccount() const {
  for (const Account& account : accounts_) {
    if (account.id == sessionUser_) return &account;
  }
  return nullptr;
}

std::string LocalSocialLogin::ProfileJson(const Account& account) const {
  VorniskTools::JsonText::Value profile = {{"id", account.id}, {"name", account.name}};
  if (!account.pictureUrl.empty()) profile["picture"] = {{"data", {{"url", account.pictureUrl}}}};
  return profile.dump();
}

void LocalSocialLogin::API(const std::string& query, std::function<void(const GraphResult&)> done) {
  ++graphRequests_;
  Later([this, query, done = std::move(done)] {
    GraphResult result;
    const Account* account = SessionAccount();
    // The query is checked first, so an unsupported one is reported even with nobody signed in.
    // GraphAnswer::Empty matches no branch and hands over the result as constructed.
    if (query != kProfileQuery) {
      result.error = "unsupported graph request";
    } else if (!account) {
      result.error = "not signed in";
    } else if (graphAnswer_ == GraphAnswer::NotJson) {
      result.rawResult = "<html>service unavailable</html>";
    } else if (graphAnswer_ == GraphAnswer::Profile) {
      result.rawResult = ProfileJson(*account);
    }
    if (done) done(result);
  });
}
