/*
 * Serves the game's HTTP API: logins that issue session tokens, reading and writing a player's
 * save, and optional score boards. The connection front hands over one whole request at a time,
 * which Exchange runs through the routing server to get the answer bytes. POST routes go through
 * PostForm, which bounds and parses the body, while GET routes use the query fields directly.
 * Handlers run inside Answer, so the field and session checks refuse simply by throwing. Routes
 * for the boards must be added before serving starts. Handlers run on several request threads and
 * share the store, the login limiter and the limits.
 */
#include "GameServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "BufferedExchange.h"
#include "Leaderboard.h"
#include "PeerAddress.h"
#include "SessionTokens.h"
#include "Utf8.h"

namespace game_server {

namespace {

using Json = nlohmann::ordered_json;

// Thrown inside a handler to answer with a refusal.
struct Refused {
  // Becomes both the HTTP status and the envelope's head code.
  int code;
  std::string message;
};

// Builds the shared answer shape and sets the HTTP status to the same code. A null data or an
// empty message leaves its key out altogether, so a plain success has no "msg" and a refusal no
// "data".
void SendEnvelope(httplib::Response& res, int code, const Json& data, const std::string& message = "") {
  Json body;
  body["head"]["code"] = code;
  if (!message.empty()) body["head"]["msg"] = message;
  if (!data.is_null()) body["data"] = data;
  res.status = code;
  // Replacement characters for invalid UTF-8: only a save stored before texts were checked holds any.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

// Wall-clock time, because the expiry derived from it is sent to the client as an absolute time.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Texts for refusals that arrive with a status but no body. Statuses not listed fall into two
// groups: 502 gives "server error", 400 gives "bad request".
std::string StatusMessage(int status) {
  switch (status) {
    case 404: return "no such endpoint";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 429: return "too many requests";
    case 414: return "request line too long";
    default: return status >= 500 ? "server error" : "bad request";
  }
}

// Percent-encoding turns one byte into at most three, so the replay limit is tripled, and 4096
// bytes are left for the other fields. With the default 4 MiB replay this is 12,582,912 + 4096 =
// 12,587,008 bytes.
size_t ScoreBodyBytes(const ServerLimits& limits) { return limits.maxReplayBytes * 3 + 4096; }

// Translates the server's limits into those of the connection front. Settings not assigned here,
// such as the write timeout and the requests per connection, keep the front's own defaults.
FrontLimits FrontLimitsOf(const ServerLimits& limits) {
  FrontLimits front;
  front.requestTimeout = limits.requestTimeout;
  front.idleTimeout = limits.idleTimeout;
  // A configured 0 becomes 1, so that at least one connection can be held.
  front.maxConnections = std::max<size_t>(1, limits.maxConnections);
  front.maxConnectionsPerAddress = std::max<size_t>(1, limits.maxConnectionsPerAddress);
  // The score submission's body holds a replay (form-encoded); every other route keeps its own bound.
  front.maxBodyBytes = std::max(limits.maxBodyBytes, ScoreBodyBytes(limits));
  // Raised to 1 while still signed: a negative count cast straight to size_t would turn into an
  // enormous one.
  front.threads = static_cast<size_t>(std::max(1, limits.threads));
  return front;
}

}  // namespace

// Without a clock the system time is used; passing one lets the caller control token expiry. The
// callback given to the front captures this object and uses server_, which is declared before
// front_ and is therefore destroyed after it. Keep that member order.
GameServer::GameServer(SaveStore& store, ServerLimits limits, Clock clock)
    : store_(store),
      limits_(limits),
      clock_(clock ? std::move(clock) : Clock(NowSeconds)),
      loginLimiter_(limits.loginBurst, limits.loginsPerMinute),
      front_(
          FrontLimitsOf(limits),
          [this](const std::string& request, const std::string& ip, int port, bool last) {
            return Exchange(request, ip, port, last);
          },
          RefusalBytes) {
  server_.set_payload_max_length(limits_.maxBodyBytes);
  // What the answers say about keeping the connection; the front enforces it.
  server_.set_keep_alive_timeout(static_cast<time_t>(limits_.idleTimeout.count()));
  // Equals the front's default for requests per connection, which FrontLimitsOf leaves untouched.
  // Change both together, or the answers will announce a different count from the one enforced.
  server_.set_keep_alive_max_count(1000);
  Routes();
}

// Writes a complete HTTP answer by hand, for cases where no routed response exists. The body is
// made by SendEnvelope on a scratch response, so it looks like any handler's refusal.
std::string GameServer::RefusalBytes(int status, const std::string& message) {
  httplib::Response res;
  SendEnvelope(res, status, nullptr, message);
  // Stays in place for each status without a case below.
  const char* reason = "Bad Request";
  switch (status) {
    case 408: reason = "Request Timeout"; break;
    case 411: reason = "Length Required"; break;
    case 413: reason = "Payload Too Large"; break;
    case 429: reason = "Too Many Requests"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 500: reason = "Internal Server Error"; break;
    case 503: reason = "Service Unavailable"; break;
    default: break;
  }
  // Content-Length counts the serialized body's bytes, so the client knows where the answer ends
  // without waiting for the close.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
         std::to_string(res.body.size()) + "\r\n\r\n" + res.body;
}

// Runs one buffered request through the routing server on a request thread. The connection is
// closed after the answer if the server asked for it, if the exchange failed, or if the front
// marked this request as the last.
ConnectionFront::Answer GameServer::Exchange(const std::string& request, const std::string& ip, int port, bool last) {
  BufferedExchange stream(request, ip, port);
  bool closed = false;
  const bool ok = server_.Exchange(stream, last, closed);
  // With no bytes produced the client would get no reply at all, so a 400 is made up and the
  // connection ended.
  if (stream.answer().empty()) return {RefusalBytes(400, "bad request"), true};
  return {std::move(stream.answer()), closed || !ok || last};
}

void GameServer::Routes() {
  // Both login routes share one handler and differ only in the kind passed to the store and the
  // form field that holds the identity.
  PostForm("/", [this](const httplib::Request& req, const Form& form, httplib::Response& res) {
    HandleLogin(req, form, res, "imei", "imei");
  });
  PostForm("/third", [this](const httplib::Request& req, const Form& form, httplib::Response& res) {
    HandleLogin(req, form, res, "openid", "openid");
  });
  server_.Get("/user/msg", [this](const httplib::Request& req, httplib::Response& res) {
    HandleGetUser(req, Form(req.params.begin(), req.params.end()), res);
  });
  PostForm("/userupdate", [this](const httplib::Request& req, const Form& form, httplib::Response& res) {
    HandleUpdateUser(req, form, res);
  });
  // Refusals made by the HTTP layer itself (unknown path, oversized body) get the envelope too.
  const httplib::Server::HandlerWithResponse onError = [](const httplib::Request&, httplib::Response& res) {
    // A handler's refusal already has its envelope in the body; replacing it would lose the
    // specific message.
    if (res.body.empty()) SendEnvelope(res, res.status, nullptr, StatusMessage(res.status));
    return httplib::Server::HandlerResponse::Handled;
  };
  server_.set_error_handler(onError);
}

// Registers a POST route whose handler receives the parsed form. A limit of 0 stands for the
// general body limit; the score route passes a larger one.
void GameServer::PostForm(const std::string& path, FormHandler handler, size_t maxBodyBytes) {
  if (maxBodyBytes == 0) maxBodyBytes = limits_.maxBodyBytes;
  server_.Post(path, [this, handler, maxBodyBytes](const httplib::Request& req, httplib::Response& res,
                                                   const httplib::ContentReader& reader) {
    const std::string type = req.get_header_value("Content-Type");
    // Only the start is compared, so a parameter such as "; charset=UTF-8" after the type is
    // accepted.
    if (!type.starts_with("application/x-www-form-urlencoded")) {
      SendEnvelope(res, 415, nullptr, "expected a form body (application/x-www-form-urlencoded)");
      return;
    }
    std::string body;
    // A missing length parses as 0 and passes here; the running count in the reader below then
    // applies the limit. A declared length over the limit is refused without reading the body.
    bool tooLarge = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > maxBodyBytes;
    const bool complete = !tooLarge && reader([&](const char* data, size_t length) {
      // A chunked body has no length up front: it is cut off at the limit.
      if (body.size() + length > maxBodyBytes) {
        // Returning false makes the reader report failure too, so this flag is what tells an
        // oversized body (413) from a truncated one (400). It has to be tested first below.
        tooLarge = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (tooLarge) {
      // The unread rest of the body would be taken for the next request.
      res.set_header("Connection", "close");
      SendEnvelope(res, 413, nullptr, "request body too large");
      return;
    }
    if (!complete) {
      SendEnvelope(res, 400, nullptr, "incomplete request body");
      return;
    }
    // Parsing happens inside Answer because ParseForm throws on malformed encoding. The handlers
    // call Answer again themselves, which is harmless: the inner call has already turned its
    // exceptions into an answer.
    Answer(res, [&] { handler(req, ParseForm(body), res); });
  });
}

// Splits on '&' and decodes each side of the first '='. For example "a=1&&b&c=x=y" gives a="1",
// b="" and c="x=y", the empty pair being skipped. Repeated names are all kept, so that Field can
// refuse them instead of silently picking one.
GameServer::Form GameServer::ParseForm(std::string_view body) {
  Form form;
  while (!body.empty()) {
    // Without another '&' find returns npos, which min turns into the end of the body; the last
    // pair then needs no special case.
    const size_t end = std::min(body.find('&'), body.size());
    const std::string_view pair = body.substr(0, end);
    body.remove_prefix(std::min(end + 1, body.size()));
    if (pair.empty()) continue;
    // Splitting comes before decoding, so an encoded %3D or %26 remains part of its key or value.
    const size_t equals = pair.find('=');
    bool keyOk = true;
    bool valueOk = true;
    std::string key = PercentDecode(pair.substr(0, equals), &keyOk);
    std::string value = equals == std::string_view::npos ? "" : PercentDecode(pair.substr(equals + 1), &valueOk);
    if (!keyOk || !valueOk) throw Refused{400, "malformed form encoding"};
    form.emplace(std::move(key), std::move(value));
  }
  return form;
}

// Decodes '+' to a space and %XX to one byte. It sets *ok to false on a bad escape but never to
// true, so the caller must start it as true. The bytes may include NUL or invalid UTF-8; Field
// checks for those.
std::string GameServer::PercentDecode(std::string_view text, bool* ok) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%') {
      // Both digits must lie within the text: "%4A" gives 4 * 16 + 10 = 74, the letter J, while
      // "%4" at the end counts as malformed.
      const int high = i + 2 < text.size() ? hex(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        *ok = false;
        return {};
      }
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

int GameServer::Bind(const std::string& host, int port) { return front_.Bind(host, port); }

bool GameServer::Run() { return front_.Run(); }

void GameServer::Stop() { front_.Stop(); }

// Turns what the body throws into an envelope. Refusals carry their own code and message to the
// client; for storage and other failures the details go to stderr and the client sees only a
// general text. Refused has no base class, so without its own clause it would escape from here.
void GameServer::Answer(httplib::Response& res, const std::function<void()>& body) {
  try {
    body();
  } catch (const Refused& refusal) {
    SendEnvelope(res, refusal.code, nullptr, refusal.message);
  } catch (const Leaderboard::Refusal& refusal) {
    SendEnvelope(res, refusal.code, nullptr, refusal.message);
  } catch (const StoreError& e) {
    std::fprintf(stderr, "temposight-server: storage failure: %s\n", e.what());
    SendEnvelope(res, 503, nullptr, "storage unavailable");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "temposight-server: %s\n", e.what());
    SendEnvelope(res, 500, nullptr, "server error");
  }
}

// Fetches one field and checks it. An absent optional field comes back empty, but "required" only
// demands presence: "per_data=" passes with an empty value, and callers that need content must
// test for it.
std::string GameServer::Field(const Form& form, const char* name, size_t maxBytes, bool required) {
  const size_t count = form.count(name);
  if (count == 0) {
    if (required) throw Refused{400, std::string("missing field ") + name};
    return {};
  }
  if (count > 1) throw Refused{400, std::string("field given twice: ") + name};
  std::string value = form.find(name)->second;
  // The size is that of the decoded value in bytes, not in characters or in its encoded form.
  if (value.size() > maxBytes) throw Refused{413, std::string("field too long: ") + name};
  if (value.find('\0') != std::string::npos) throw Refused{400, std::string("bad field ") + name};
  // Checked before anything is stored: the answers are JSON, which holds only UTF-8.
  if (!Utf8::IsValid(value)) throw Refused{400, std::string("field is not valid UTF-8: ") + name};
  return value;
}

// Reads a positive decimal id. Signs, spaces and other non-digits are refused; leading zeros are
// accepted, so "0042" gives 42.
int64_t GameServer::UserIdField(const Form& form, const char* name) {
  // Eighteen digits reach at most 999,999,999,999,999,999, which fits in int64_t, so the loop
  // below cannot overflow. Raising the length would need an overflow check.
  const std::string text = Field(form, name, 18, true);
  if (text.empty()) throw Refused{400, std::string("empty field ") + name};
  int64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw Refused{400, std::string("bad field ") + name};
    id = id * 10 + (c - '0');
  }
  if (id <= 0) throw Refused{400, std::string("bad field ") + name};
  return id;
}

int64_t GameServer::NumberField(const Form& form, const char* name, int64_t low, int64_t high) {
  // The same 18-digit bound as for user ids keeps the sum from overflowing before the range is
  // tested.
  const std::string text = Field(form, name, 18, true);
  if (text.empty()) throw Refused{400, std::string("empty field ") + name};
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw Refused{400, std::string("bad field ") + name};
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) throw Refused{400, std::string("field out of range: ") + name};
  return n;
}

// Takes the token from the Authorization header or the "token" field. Both may be given if they
// agree; a difference is refused rather than one being preferred. Returns nullopt when neither is
// present.
std::optional<std::string> GameServer::PresentedToken(const httplib::Request& req, const Form& form) {
  std::optional<std::string> fromHeader;
  if (req.has_header("Authorization")) {
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (!value.starts_with(kBearer)) throw Refused{401, "unsupported authorization"};
    fromHeader = value.substr(kBearer.size());
  }
  std::optional<std::string> fromField;
  if (form.count("token") > 0) fromField = Field(form, "token", 128, true);
  if (fromHeader && fromField && *fromHeader != *fromField) throw Refused{400, "two different tokens"};
  return fromHeader ? fromHeader : fromField;
}

// Tests run from cheap to costly: presence, then shape, then the store lookup by the token's hash.
// A malformed token and one the store doesn't accept get the same message. A live token of another
// user gives 403 instead of 401.
void GameServer::RequireSessionOf(const httplib::Request& req, const Form& form, int64_t userId) {
  const std::optional<std::string> token = PresentedToken(req, form);
  if (!token || token->empty()) throw Refused{401, "session token required"};
  if (!SessionTokens::LooksLikeToken(*token)) throw Refused{401, "invalid or expired session token"};
  const std::optional<int64_t> owner = store_.SessionUser(SessionTokens::Hash(*token), clock_());
  if (!owner) throw Refused{401, "invalid or expired session token"};
  if (*owner != userId) throw Refused{403, "token belongs to another user"};
}

void GameServer::HandleLogin(const httplib::Request& req, const Form& form, httplib::Response& res,
                             const char* kind, const char* field) {
  Answer(res, [&] {
    // The limiter is asked before the fields are checked and before the store is touched. A
    // positive result is the wait in seconds and refuses the login.
    if (const int64_t wait = loginLimiter_.Take(PeerAddress::Key(req.remote_addr)); wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      throw Refused{429, "too many logins from this address; try again in " + std::to_string(wait) + " s"};
    }
    const std::string identity = Field(form, field, limits_.maxIdentityBytes, true);
    if (identity.empty()) throw Refused{400, std::string("empty field ") + field};
    const std::string name = Field(form, "user_name", limits_.maxNameBytes, false);
    const int64_t userId = store_.LoginUser(kind, identity, name);
    const std::string token = SessionTokens::NewToken();
    const int64_t now = clock_();
    // Both terms are in seconds: the default 30 days add 2,592,000 to the current time.
    const int64_t expiresAt = now + limits_.tokenLifetime.count();
    // The store is handed only the hash; the token itself leaves in this answer, so the client has
    // to keep it. RequireSessionOf hashes a presented token the same way to find the session.
    store_.AddSession(SessionTokens::Hash(token), userId, expiresAt, now, limits_.maxSessionsPerUser);
    Json data;
    // The id is sent as text because JSON readers that hold numbers as doubles lose exactness
    // above 2^53. The name is the one from this request, empty if none was sent.
    data["user"] = {{"user_id", std::to_string(userId)}, {"user_name", name}};
    data["token"] = token;
    data["token_expires_at"] = expiresAt;
    SendEnvelope(res, 200, data);
  });
}

void GameServer::HandleGetUser(const httplib::Request& req, const Form& form, httplib::Response& res) {
  Answer(res, [&] {
    const int64_t userId = UserIdField(form, "user_id");
    const int64_t aimUserId = UserIdField(form, "aim_user_id");
    // A session reads only its own save.
    if (aimUserId != userId) throw Refused{403, "only the user's own data can be read"};
    RequireSessionOf(req, form, userId);
    const std::optional<std::string> perData = store_.ReadPerData(userId);
    if (!perData) throw Refused{404, "no such user"};
    // Only logged: the save is still sent, with SendEnvelope replacing the invalid bytes.
    if (!Utf8::IsValid(*perData))
      std::fprintf(stderr, "temposight-server: user %lld: the stored save is not valid UTF-8\n",
                   static_cast<long long>(userId));
    SendEnvelope(res, 200, Json{{"user_id", std::to_string(userId)}, {"per_data", *perData}});
  });
}

void GameServer::HandleUpdateUser(const httplib::Request& req, const Form& form, httplib::Response& res) {
  Answer(res, [&] {
    const int64_t userId = UserIdField(form, "user_id");
    // Checked before the session, so an oversized save costs no lookup.
    const std::string perData = Field(form, "per_data", limits_.maxPerDataBytes, true);
    RequireSessionOf(req, form, userId);
    // A false result means there is no such user and becomes 404; a storage failure is thrown as
    // StoreError and becomes 503 in Answer.
    if (!store_.WritePerData(userId, perData)) throw Refused{404, "no such user"};
    SendEnvelope(res, 200, Json{{"user_id", std::to_string(userId)}});
  });
}

// The routes keep a reference to the board, so it must outlive the serving of requests.
void GameServer::ServeLeaderboard(Leaderboard& board) {
  PostForm(
      "/board/submit",
      [this, &board](const httplib::Request& req, const Form& form, httplib::Response& res) {
        HandleSubmitScore(board, req, form, res);
      },
      ScoreBodyBytes(limits_));
  // Boards are public (names and scores only): no token needed.
  server_.Get("/board", [this, &board](const httplib::Request& req, httplib::Response& res) {
    HandleBoard(board, Form(req.params.begin(), req.params.end()), res);
  });
}

// Validates the whole submission before the session, then passes it to the board, whose result is
// the answer's data. A Leaderboard::Refusal thrown there is turned into its own code by Answer.
void GameServer::HandleSubmitScore(Leaderboard& board, const httplib::Request& req, const Form& form,
                                   httplib::Response& res) {
  Answer(res, [&] {
    const int64_t userId = UserIdField(form, "user_id");
    const int64_t levelId = NumberField(form, "level_id", 1, 1'000'000'000);
    const int64_t score = NumberField(form, "score", 0, 2'000'000'000);
    // Checked before the session, so an oversized replay costs no lookup.
    const std::string replay = Field(form, "replay", limits_.maxReplayBytes, true);
    RequireSessionOf(req, form, userId);
    SendEnvelope(res, 200, board.Submit(userId, levelId, score, replay, clock_()));
  });
}

// Both user_id and span are optional, but a value that is present must be valid: "span=abc" is
// refused with 400 instead of falling back to the default of 2.
void GameServer::HandleBoard(Leaderboard& board, const Form& form, httplib::Response& res) {
  Answer(res, [&] {
    const int64_t levelId = NumberField(form, "level_id", 1, 1'000'000'000);
    const std::optional<int64_t> userId =
        form.count("user_id") ? std::optional<int64_t>(UserIdField(form, "user_id")) : std::nullopt;
    const int64_t span = form.count("span") ? NumberField(form, "span", 0, Leaderboard::kMaxSpan) : 2;
    SendEnvelope(res, 200, board.Around(levelId, userId, span));
  });
}

}  // namespace game_server
