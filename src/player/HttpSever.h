#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/net/HttpRequest.h"

// The game server's client: two logins, the fetch and the update of a player's save text. Every
// sent request calls back exactly once, on the main thread, with (ok, answer body); ok means the
// body is the envelope with head.code 200. A login's answer carries a session token, kept here in
// memory only and sent with every later request as the form field "token" and the header
// "Authorization: Bearer"; it is never logged.
class HttpSever : public engine::Component {
 public:
  using Action = std::function<void(bool ok, const std::string& text)>;
  // For requests whose refusals differ: the HTTP status (0 when no answer came) and the body.
  using StatusAction = std::function<void(int status, const std::string& text)>;

  static constexpr const char* kTokenField = "token";

  static HttpSever* Instance();
  static bool HasInstance();

  void Awake() override;
  void OnDestroy() override;

  // An empty identifying argument (IMEI, openID, userId) logs "发送数据为空" and sends nothing:
  // there is no callback then.
  void QuickLogin(const std::string& IMEI, const std::string& user_name, Action action);
  void ThridLogin(const std::string& openID, const std::string& user_name, Action action);
  void GetUserInfo(const std::string& userId, Action action);
  void UpdateUserInfo(const std::string& userId, const std::string& gameData, Action action);
  // A run's score with its replay text, for the server to play again; answered once it has.
  void SubmitScore(const std::string& userId, int levelId, int score, const std::string& replay, StatusAction action);
  // The public board of a level: `span` rows either side of userId's place, from the top when
  // userId is empty.
  void GetBoard(int levelId, const std::string& userId, int span, Action action);

  // True when `data` is a JSON object whose head.code reads as "200" (number or text).
  static bool CheckDataCode(const std::string& data);

  bool HasSessionToken() const { return !sessionToken_.empty(); }
  // For the match service's connection, which the same session opens; never to be logged.
  const std::string& SessionToken() const { return sessionToken_; }
  void ClearSessionToken() { sessionToken_.clear(); }

  // Base URL without a trailing "/" (GameConfig's server URL when the component wakes).
  std::string httpUrl;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // A submission waits while the server replays the run, behind a few others.
  std::chrono::milliseconds submitTimeout{std::chrono::seconds(180)};

 private:
  void Send(engine::HttpRequest request, Action action, bool isLogin);
  void AddSessionToken(engine::HttpRequest& request) const;
  void KeepSessionToken(const std::string& body);

  std::string sessionToken_;
};
