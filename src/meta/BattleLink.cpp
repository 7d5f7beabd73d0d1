/*
 * Keeps one WebSocket connection to the match service and turns its JSON messages into state that
 * the owner reads through getters. Join opens the connection and queues the player; Poll then
 * drains the socket's events and hands each JSON object to Handle, which sorts it by type. match_
 * decides what counts: boards, results and rematch requests with another match id are dropped, and
 * run reports go out only while a seat is held and no standing has come. A new match clears the
 * board, the standing and the rematch requests of the one before.
 */
#include "meta/BattleLink.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "content/GameConfig.h"
#include "engine/io/Log.h"
#include "engine/net/WebSocketClient.h"
#include "player/HttpSever.h"

namespace {
using Json = nlohmann::json;
constexpr const char* kTag = "BattleLink";
// The server's messages are small; a board of four rows is under 200 bytes.
constexpr size_t kMaxMessageBytes = 16 * 1024;
// Half the server's limit of 40 a second (80 at once): a run played faster than time, or a burst
// of multi-hit notes, waits here instead of closing the connection.
constexpr double kReportsPerSecond = 20.0;
constexpr double kReportBurst = 20.0;
// A song's reports while they wait for the rate (a few hundred; a board is a few per report).
constexpr size_t kMaxQueued = 4096;

// Gives the fallback when the field is absent or has another type: 12.5 or the text "12" does not
// count as an integer. The three readers test the type before get, so a malformed field does not
// throw.
int IntField(const Json& message, const char* name, int fallback = 0) {
  const auto it = message.find(name);
  return it != message.end() && it->is_number_integer() ? it->get<int>() : fallback;
}
bool BoolField(const Json& message, const char* name) {
  const auto it = message.find(name);
  return it != message.end() && it->is_boolean() && it->get<bool>();
}
std::string TextField(const Json& message, const char* name) {
  const auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

// Both are defined here, where WebSocketClient is a complete type; the header only declares it,
// and destroying the unique_ptr members needs the full definition.
BattleLink::BattleLink() = default;
BattleLink::~BattleLink() = default;

bool BattleLink::Available() {
  return !GameConfig::matchUrl().empty() && HttpSever::HasInstance() && HttpSever::Instance()->HasSessionToken();
}

// Clears what the last match left, so reports are held back until OnMatch sets a seat.
// boardVersion_ keeps counting, because readers compare it with the version they saw last. An
// existing connection is reused; the address and the session token are read only when a new client
// is made.
void BattleLink::Join(const std::string& name) {
  name_ = name;
  unreachable_ = false;
  lost_ = false;
  closedMatch_ = false;
  newMatch_ = false;
  standing_.clear();
  board_.clear();
  again_.clear();
  match_ = Match{};
  if (!client_) {
    engine::WebSocketClient::Options options;
    options.url = GameConfig::matchUrl();
    options.bearerToken = HttpSever::HasInstance() ? HttpSever::Instance()->SessionToken() : std::string();
    options.maxMessageBytes = kMaxMessageBytes;
    options.reconnectWindow = std::chrono::milliseconds(kReconnectMs);
    options.maxSendsPerSecond = kReportsPerSecond;
    options.sendBurst = kReportBurst;
    options.maxQueued = kMaxQueued;
    client_ = std::make_unique<engine::WebSocketClient>(options);
  }
  Send({{"type", "join"}, {"name", name_}});
}

// The leave message goes out before Close, and the client then moves to closing_, where Poll frees
// it once it has closed. The standing is emptied too, so a caller that needs it must read it
// first.
void BattleLink::Leave() {
  if (!client_) return;
  Send({{"type", "leave"}});
  client_->Close();
  closing_ = std::move(client_);
  match_ = Match{};
  standing_.clear();
  board_.clear();
}

// Without a client the message is dropped silently; a client that does not take it causes a
// warning.
void BattleLink::Send(const Json& message) {
  if (client_ && !client_->Send(message.dump())) engine::Log::Warnf(kTag, "a {} was not sent", TextField(message, "type"));
}

// The seat is -1 until a match comes, and settled() turns true with the standing, so reports
// outside a live match go nowhere. A negative track time, such as -120, is sent as 0.
void BattleLink::ReportHit(int trackMs, int score, int noteType, int stars) {
  if (match_.seat < 0 || settled()) return;
  Send({{"type", "hit"}, {"seat", match_.seat}, {"track_ms", std::max(0, trackMs)}, {"score", score},
        {"note_type", noteType}, {"stars", stars}});
}

void BattleLink::ReportOut(int trackMs) {
  if (match_.seat < 0 || settled()) return;
  Send({{"type", "out"}, {"seat", match_.seat}, {"track_ms", std::max(0, trackMs)}});
}

void BattleLink::ReportFinish(int trackMs, int score) {
  if (match_.seat < 0 || settled()) return;
  Send({{"type", "finish"}, {"seat", match_.seat}, {"track_ms", std::max(0, trackMs)}, {"score", score}});
}

void BattleLink::AskAgain() { Send({{"type", "again"}}); }

// Reading clears the mark, so one match is reported as new once.
bool BattleLink::TakeMatch() {
  const bool fresh = newMatch_;
  newMatch_ = false;
  return fresh;
}

std::vector<int> BattleLink::TakeAgain() { return std::exchange(again_, {}); }

// Has to go on being called after Leave, since the client in closing_ is freed here.
void BattleLink::Poll() {
  if (closing_ && closing_->closed()) closing_.reset();
  if (!client_) return;
  for (engine::WebSocketClient::Event& event : client_->Poll()) {
    using Kind = engine::WebSocketClient::EventKind;
    if (event.kind == Kind::Message) {
      // With exceptions turned off, text that cannot be parsed yields a discarded value. That is
      // not an object, so it ends in the same warning as a bare number or an array.
      const Json message = Json::parse(event.text, nullptr, false);
      if (message.is_object()) {
        Handle(message);
      } else {
        engine::Log::Warnf(kTag, "a message that is not JSON was ignored");
      }
    } else if (event.kind == Kind::Dropped) {
      engine::Log::Warnf(kTag, "connection lost ({}); trying again for {} s", event.text, kReconnectMs / 1000);
    } else if (event.kind == Kind::Opened) {
      engine::Log::Infof(kTag, "connected to the match service");
    } else if (event.kind == Kind::Closed) {
      Ended(event.code, event.text);
      // Ended has destroyed client_, so the loop must not go on.
      return;
    }
  }
}

// match_, the board and the standing stay readable after the connection is gone. unreachable_ is
// set only if no match was held, which lets the owner tell a failed search from a match cut short.
void BattleLink::Ended(int code, const std::string& why) {
  engine::Log::Warnf(kTag, "the match service's connection ended ({}: {})", code, why);
  client_.reset();
  lost_ = true;
  if (match_.seat < 0) unreachable_ = true;
}

void BattleLink::Handle(const Json& message) {
  const std::string type = TextField(message, "type");
  if (type == "match") {
    OnMatch(message);
  } else if (type == "board") {
    OnBoard(message);
  } else if (type == "result") {
    OnResult(message);
  } else if (type == "again") {
    // Requests are collected in order of arrival until TakeAgain empties the list.
    if (TextField(message, "match_id") == match_.id) again_.push_back(IntField(message, "seat", -1));
  } else if (type == "closed") {
    if (TextField(message, "match_id") == match_.id) closedMatch_ = true;
  } else if (type == "refused") {
    engine::Log::Warnf(kTag, "the server refused a report: {}", TextField(message, "reason"));
  } else if (type == "dropped" || type == "back") {
    engine::Log::Infof(kTag, "seat {} {}", IntField(message, "seat", -1), type == "back" ? "is back" : "dropped out");
  }
}

void BattleLink::OnMatch(const Json& message) {
  // A missing id reads as empty, which equals the id of an empty match_, so such a message is
  // ignored too while no match is held.
  const std::string id = TextField(message, "match_id");
  // Sent again after a reconnect: the same match goes on.
  if (id == match_.id) return;
  // Built apart from match_ and moved in after the check below, so a message without a seat or
  // players leaves the current match untouched.
  Match next;
  next.id = id;
  next.seat = IntField(message, "seat", -1);
  next.levelId = IntField(message, "level_id");
  next.songName = TextField(message, "song_name");
  next.totalScore = IntField(message, "total_score");
  const auto players = message.find("players");
  if (players != message.end() && players->is_array()) {
    for (const Json& p : *players) {
      if (!p.is_object()) continue;
      next.players.push_back({IntField(p, "seat", -1), BoolField(p, "real"), TextField(p, "name"), IntField(p, "win_rate"),
                              BoolField(p, "out")});
    }
  }
  if (next.seat < 0 || next.players.empty()) {
    engine::Log::Warnf(kTag, "a match without a seat for this player was ignored");
    return;
  }
  match_ = std::move(next);
  board_.clear();
  standing_.clear();
  again_.clear();
  closedMatch_ = false;
  newMatch_ = true;
  engine::Log::Infof(kTag, "match {}: seat {}, level {}", match_.id, match_.seat, match_.levelId);
}

// A message without a rows array keeps the old board and its version. Otherwise the version rises
// after the rows are replaced, even if they are the same as before.
void BattleLink::OnBoard(const Json& message) {
  if (TextField(message, "match_id") != match_.id) return;
  const auto rows = message.find("rows");
  if (rows == message.end() || !rows->is_array()) return;
  board_.clear();
  for (const Json& r : *rows) {
    if (r.is_object()) board_.push_back({IntField(r, "seat", -1), IntField(r, "score"), BoolField(r, "out")});
  }
  ++boardVersion_;
}

void BattleLink::OnResult(const Json& message) {
  if (TextField(message, "match_id") != match_.id) return;
  const auto standing = message.find("standing");
  if (standing == message.end() || !standing->is_array()) return;
  // Once this list has a row, settled() is true and the three run reports stop. An empty standing
  // array leaves the match unsettled.
  standing_.clear();
  for (const Json& s : *standing) {
    if (s.is_object()) standing_.push_back({IntField(s, "place"), IntField(s, "seat", -1), IntField(s, "score"), IntField(s, "coins")});
  }
  rematchMs_ = IntField(message, "rematch_ms", 6000);
}
