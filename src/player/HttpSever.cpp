/*
 * Builds the game server's HTTP requests and turns the answers into callbacks. The two logins, the
 * user fetch, the user update and the board query go through Send, which judges the answer with
 * CheckDataCode. A successful login also leaves its session token in sessionToken_, and
 * AddSessionToken puts that on later requests, so a login has to be answered before the others
 * carry a token. SubmitScore talks to the HTTP layer directly because its caller needs the status
 * itself.
 */
#include "player/HttpSever.h"

#include <utility>

#include "content/ContentLimits.h"
#include "content/GameConfig.h"
#include "content/JsonText.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/Log.h"
#include "engine/net/Http.h"

namespace {

constexpr const char* kTag = "HttpSever";

engine::Ref<HttpSever>& CurrentInstance() {
  static engine::Ref<HttpSever> instance;
  return instance;
}

// Returns true when the argument is empty; the caller then returns at once, so its action is never
// run.
bool ReportEmptyArgument(const std::string& argument) {
  if (!argument.empty()) return false;
  engine::Log::Error(kTag, "发送数据为空");
  return true;
}

}  // namespace

// Creates the component in the persistent scene when none is registered. Registration itself
// happens in Awake, not here.
HttpSever* HttpSever::Instance() {
  if (HttpSever* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("HttpSever", world.persistentScene());
  return object->AddComponent<HttpSever>();
}

bool HttpSever::HasInstance() { return static_cast<bool>(CurrentInstance()); }

void HttpSever::Awake() {
  // The first component to wake stays registered; a later one does not replace it.
  if (!CurrentInstance()) CurrentInstance() = engine::Ref<HttpSever>(this);
  // A URL set before waking is kept.
  if (httpUrl.empty()) httpUrl = GameConfig::serverBaseUrl();
}

void HttpSever::OnDestroy() {
  // Only the registered component clears the slot, so destroying a second one leaves the first
  // reachable.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

void HttpSever::QuickLogin(const std::string& IMEI, const std::string& user_name, Action action) {
  if (ReportEmptyArgument(IMEI)) return;
  engine::HttpRequest request;
  request.method = engine::HttpMethod::Post;
  request.url = httpUrl;
  request.form = {{"imei", IMEI}, {"user_name", user_name}};
  Send(std::move(request), std::move(action), true);
}

void HttpSever::ThridLogin(const std::string& openID, const std::string& user_name, Action action) {
  if (ReportEmptyArgument(openID)) return;
  engine::HttpRequest request;
  request.method = engine::HttpMethod::Post;
  request.url = httpUrl + "/third";
  request.form = {{"openid", openID}, {"user_name", user_name}};
  Send(std::move(request), std::move(action), true);
}

void HttpSever::GetUserInfo(const std::string& userId, Action action) {
  if (ReportEmptyArgument(userId)) return;
  // Escaped because it becomes part of the URL; the same player is both the asker and the one
  // asked about.
  const std::string id = engine::Http::EscapeQueryValue(userId);
  engine::HttpRequest request;
  request.url = httpUrl + "/user/msg?user_id=" + id + "&aim_user_id=" + id;
  // The token goes in the header only: a URL ends up in logs.
  AddSessionToken(request);
  Send(std::move(request), std::move(action), false);
}

void HttpSever::UpdateUserInfo(const std::string& userId, const std::string& gameData, Action action) {
  if (ReportEmptyArgument(userId)) return;
  engine::HttpRequest request;
  request.method = engine::HttpMethod::Post;
  request.url = httpUrl + "/userupdate";
  request.form = {{"user_id", userId}, {"per_data", gameData}};
  AddSessionToken(request);
  // Here the token travels in the form as well as in the header; without a token neither is added.
  if (HasSessionToken()) request.form.emplace_back(kTokenField, sessionToken_);
  Send(std::move(request), std::move(action), false);
}

void HttpSever::SubmitScore(const std::string& userId, int levelId, int score, const std::string& replay,
                            StatusAction action) {
  if (ReportEmptyArgument(userId)) return;
  engine::HttpRequest request;
  request.method = engine::HttpMethod::Post;
  request.url = httpUrl + "/board/submit";
  request.form = {{"user_id", userId}, {"level_id", std::to_string(levelId)}, {"score", std::to_string(score)},
                  {"replay", replay}};
  AddSessionToken(request);
  request.totalTimeout = submitTimeout;
  request.maxBodyBytes = ContentLimits::kMaxServerAnswerBytes;
  const std::string url = request.url;
  // Send would overwrite submitTimeout with the ordinary timeout and reduce the status to a bool,
  // so this request skips it. A response with an error text reports status 0, any other its own
  // status, with the body passed on in both cases.
  engine::Http::Send(std::move(request), [url, action = std::move(action)](const engine::HttpResponse& response) {
    if (!response.error.empty()) engine::Log::Error(kTag, url + "  " + response.ErrorText());
    if (action) action(response.error.empty() ? response.status : 0, response.body);
  });
}

// An empty userId is allowed and just leaves the parameter out: level 3 with span 5 asks for
// "/board?level_id=3&span=5".
void HttpSever::GetBoard(int levelId, const std::string& userId, int span, Action action) {
  engine::HttpRequest request;
  request.url = httpUrl + "/board?level_id=" + std::to_string(levelId) + "&span=" + std::to_string(span);
  if (!userId.empty()) request.url += "&user_id=" + engine::Http::EscapeQueryValue(userId);
  Send(std::move(request), std::move(action), false);
}

void HttpSever::AddSessionToken(engine::HttpRequest& request) const {
  if (HasSessionToken()) request.headers.emplace_back("Authorization", "Bearer " + sessionToken_);
}

void HttpSever::Send(engine::HttpRequest request, Action action, bool isLogin) {
  request.totalTimeout = timeout;
  request.maxBodyBytes = ContentLimits::kMaxServerAnswerBytes;
  const std::string url = request.url;
  // The component may be destroyed before the answer comes. The action still runs then, but no
  // token is kept.
  const engine::Ref<HttpSever> self(this);
  engine::Http::Send(std::move(request), [self, url, isLogin, action = std::move(action)](const engine::HttpResponse& response) {
    if (!response.ok()) {
      engine::Log::Error(kTag, url + "  " + response.ErrorText());
      // A failed request hands over an empty text, while an answer refused by its head.code hands
      // over its full body.
      if (action) action(false, "");
      return;
    }
    const bool ok = CheckDataCode(response.body);
    // The token is stored before the action runs, so the action can already send requests that
    // need it.
    if (ok && isLogin) {
      if (HttpSever* alive = self.Get()) alive->KeepSessionToken(response.body);
    }
    if (action) action(ok, response.body);
  });
}

// Expects a body that CheckDataCode has accepted, so the root is an object. The token is read from
// data.token and must be a string; otherwise the session stays without one.
void HttpSever::KeepSessionToken(const std::string& body) {
  // The token belongs to the login just made; a server that issues none gets none.
  sessionToken_.clear();
  try {
    const auto root = VorniskTools::JsonText::Parse(body);
    const auto data = root.find("data");
    if (data == root.end() || !data->is_object()) return;
    const auto token = data->find(kTokenField);
    if (token != data->end() && token->is_string()) sessionToken_ = token->get<std::string>();
  } catch (const std::exception&) {
    // CheckDataCode has parsed it already; nothing to keep from a body that does not parse.
  }
}

// {"head":{"code":200}} and {"head":{"code":"200"}} both pass. A missing head, a missing code,
// another code or text that does not parse gives false, never an exception from the parser.
bool HttpSever::CheckDataCode(const std::string& data) {
  try {
    const auto root = VorniskTools::JsonText::Parse(data);
    if (!root.is_object()) return false;
    const auto head = root.find("head");
    if (head == root.end() || !head->is_object()) return false;
    const auto code = head->find("code");
    if (code == head->end()) return false;
    const std::optional<std::string> text = VorniskTools::JsonText::ValueText(*code);
    return text && *text == "200";
  } catch (const std::exception&) {
    return false;
  }
}
