#include "GameServer.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

#include "SessionTokens.h"

namespace game_server {

namespace {

using Json = nlohmann::ordered_json;

// Thrown inside a handler to answer with a refusal.
struct Refused {
  int code;
  std::string message;
};

void SendEnvelope(httplib::Response& res, int code, const Json& data, const std::string& message = "") {
  Json body;
  body["head"]["code"] = code;
  if (!message.empty()) body["head"]["msg"] = message;
  if (!data.is_null()) body["data"] = data;
  res.status = code;
  res.set_content(body.dump(), "application/json");
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string StatusMessage(int status) {
  switch (status) {
    case 404: return "no such endpoint";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request line too long";
    default: return status >= 500 ? "server error" : "bad request";
  }
}

}  // namespace

GameServer::GameServer(SaveStore& store, ServerLimits limits, Clock clock)
    : store_(store), limits_(limits), clock_(clock ? std::move(clock) : Clock(NowSeconds)) {
  server_.set_payload_max_length(limits_.maxBodyBytes);
  const int threads = std::max(1, limits_.threads);
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server_.set_read_timeout(10, 0);
  server_.set_write_timeout(10, 0);
  Routes();
}

void GameServer::Routes() {
  server_.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
    HandleLogin(req, res, "imei", "imei");
  });
  server_.Post("/third", [this](const httplib::Request& req, httplib::Response& res) {
    HandleLogin(req, res, "openid", "openid");
  });
  server_.Get("/user/msg", [this](const httplib::Request& req, httplib::Response& res) { HandleGetUser(req, res); });
  server_.Post("/userupdate",
               [this](const httplib::Request& req, httplib::Response& res) { HandleUpdateUser(req, res); });
  // Refusals made by the HTTP layer itself (unknown path, oversized body) get the envelope too.
  const httplib::Server::HandlerWithResponse onError = [](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) SendEnvelope(res, res.status, nullptr, StatusMessage(res.status));
    return httplib::Server::HandlerResponse::Handled;
  };
  server_.set_error_handler(onError);
}

int GameServer::Bind(const std::string& host, int port) {
  if (port == 0) return server_.bind_to_any_port(host);
  return server_.bind_to_port(host, port) ? port : -1;
}

bool GameServer::Run() { return server_.listen_after_bind(); }

void GameServer::Stop() { server_.stop(); }

void GameServer::Answer(httplib::Response& res, const std::function<void()>& body) {
  try {
    body();
  } catch (const Refused& refusal) {
    SendEnvelope(res, refusal.code, nullptr, refusal.message);
  } catch (const StoreError& e) {
    std::fprintf(stderr, "temposight-server: storage failure: %s\n", e.what());
    SendEnvelope(res, 503, nullptr, "storage unavailable");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "temposight-server: %s\n", e.what());
    SendEnvelope(res, 500, nullptr, "server error");
  }
}

std::string GameServer::Field(const httplib::Request& req, const char* name, size_t maxBytes, bool required) {
  const size_t count = req.get_param_value_count(name);
  if (count == 0) {
    if (required) throw Refused{400, std::string("missing field ") + name};
    return {};
  }
  if (count > 1) throw Refused{400, std::string("field given twice: ") + name};
  std::string value = req.get_param_value(name);
  if (value.size() > maxBytes) throw Refused{413, std::string("field too long: ") + name};
  if (value.find('\0') != std::string::npos) throw Refused{400, std::string("bad field ") + name};
  return value;
}

int64_t GameServer::UserIdField(const httplib::Request& req, const char* name) {
  const std::string text = Field(req, name, 18, true);
  if (text.empty()) throw Refused{400, std::string("empty field ") + name};
  int64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw Refused{400, std::string("bad field ") + name};
    id = id * 10 + (c - '0');
  }
  if (id <= 0) throw Refused{400, std::string("bad field ") + name};
  return id;
}

std::optional<std::string> GameServer::PresentedToken(const httplib::Request& req) {
  std::optional<std::string> fromHeader;
  if (req.has_header("Authorization")) {
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (!value.starts_with(kBearer)) throw Refused{401, "unsupported authorization"};
    fromHeader = value.substr(kBearer.size());
  }
  std::optional<std::string> fromField;
  if (req.get_param_value_count("token") > 0) fromField = Field(req, "token", 128, true);
  if (fromHeader && fromField && *fromHeader != *fromField) throw Refused{400, "two different tokens"};
  return fromHeader ? fromHeader : fromField;
}

void GameServer::RequireSessionOf(const httplib::Request& req, int64_t userId) {
  const std::optional<std::string> token = PresentedToken(req);
  if (!token || token->empty()) throw Refused{401, "session token required"};
  if (!SessionTokens::LooksLikeToken(*token)) throw Refused{401, "invalid or expired session token"};
  const std::optional<int64_t> owner = store_.SessionUser(SessionTokens::Hash(*token), clock_());
  if (!owner) throw Refused{401, "invalid or expired session token"};
  if (*owner != userId) throw Refused{403, "token belongs to another user"};
}

void GameServer::HandleLogin(const httplib::Request& req, httplib::Response& res, const char* kind,
                             const char* field) {
  Answer(res, [&] {
    const std::string identity = Field(req, field, limits_.maxIdentityBytes, true);
    if (identity.empty()) throw Refused{400, std::string("empty field ") + field};
    const std::string name = Field(req, "user_name", limits_.maxNameBytes, false);
    const int64_t userId = store_.LoginUser(kind, identity, name);
    const std::string token = SessionTokens::NewToken();
    const int64_t now = clock_();
    const int64_t expiresAt = now + limits_.tokenLifetime.count();
    store_.AddSession(SessionTokens::Hash(token), userId, expiresAt, now);
    Json data;
    data["user"] = {{"user_id", std::to_string(userId)}, {"user_name", name}};
    data["token"] = token;
    data["token_expires_at"] = expiresAt;
    SendEnvelope(res, 200, data);
  });
}

void GameServer::HandleGetUser(const httplib::Request& req, httplib::Response& res) {
  Answer(res, [&] {
    const int64_t userId = UserIdField(req, "user_id");
    const int64_t aimUserId = UserIdField(req, "aim_user_id");
    // A session reads only its own save.
    if (aimUserId != userId) throw Refused{403, "only the user's own data can be read"};
    RequireSessionOf(req, userId);
    const std::optional<std::string> perData = store_.ReadPerData(userId);
    if (!perData) throw Refused{404, "no such user"};
    SendEnvelope(res, 200, Json{{"user_id", std::to_string(userId)}, {"per_data", *perData}});
  });
}

void GameServer::HandleUpdateUser(const httplib::Request& req, httplib::Response& res) {
  Answer(res, [&] {
    const int64_t userId = UserIdField(req, "user_id");
    // Checked before the session, so an oversized body costs no lookup.
    const std::string perData = Field(req, "per_data", limits_.maxPerDataBytes, true);
    RequireSessionOf(req, userId);
    if (!store_.WritePerData(userId, perData)) throw Refused{404, "no such user"};
    SendEnvelope(res, 200, Json{{"user_id", std::to_string(userId)}});
  });
}

}  // namespace game_server
