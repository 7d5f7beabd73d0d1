#include "engine/net/WebSocketClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "engine/net/LoopbackRelay.h"
#include "server/ServerProcess.h"

namespace {

using Json = nlohmann::json;
using engine::WebSocketClient;
using Kind = WebSocketClient::EventKind;
using Event = WebSocketClient::Event;
// Only a limit on a hang: every wait below ends as soon as what it waits for has come.
constexpr auto kHangGuard = std::chrono::seconds(30);

// The engine's WebSocket client against the real game server's match service on the loopback
// (its clock stepped by "clock" messages), faults injected by a relay between them.
class WebSocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-websocket");
    ASSERT_TRUE(server.Start((dir / "server.db").string(), {"--match-port", "0", "--stepped-clock", "--match-seed", "3"}))
        << server.error();
    const std::string& line = server.firstLine();
    const size_t at = line.find("ws://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << line;
    matchPort = std::stoi(line.substr(at + 15));
  }
  void TearDown() override {
    server.Stop();
    std::filesystem::remove_all(dir);
  }

  std::string SignIn(const std::string& who) const {
    httplib::Client http("127.0.0.1", server.port());
    const auto answer = http.Post("/third", httplib::Params{{"openid", who}, {"user_name", who}});
    if (!answer || answer->status != 200) return "";
    return Json::parse(answer->body)["data"]["token"].get<std::string>();
  }

  WebSocketClient::Options To(int port, const std::string& token) const {
    WebSocketClient::Options options;
    options.url = "ws://127.0.0.1:" + std::to_string(port) + "/match";
    options.bearerToken = token;
    return options;
  }

  // The events until one satisfies `stop` (it included) or the client has closed; those polled
  // after it are kept for the next call.
  std::vector<Event> Until(WebSocketClient& client, const std::function<bool(const Event&)>& stop) {
    std::deque<Event>& kept = leftover[&client];
    std::vector<Event> seen;
    const auto limit = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
      while (!kept.empty()) {
        seen.push_back(std::move(kept.front()));
        kept.pop_front();
        if (seen.back().kind == Kind::Closed) {
          leftover.erase(&client);
          return seen;
        }
        if (stop(seen.back())) return seen;
      }
      if (std::chrono::steady_clock::now() >= limit) return seen;
      client.WaitForEvent(std::chrono::milliseconds(200));
      for (Event& e : client.Poll()) kept.push_back(std::move(e));
    }
  }
  static std::function<bool(const Event&)> MessageOf(const std::string& type) {
    return [type](const Event& e) {
      return e.kind == Kind::Message && Json::parse(e.text, nullptr, false).value("type", "") == type;
    };
  }
  static Json Last(const std::vector<Event>& events) {
    return events.empty() ? Json() : Json::parse(events.back().text, nullptr, false);
  }
  static int Count(const std::vector<Event>& events, Kind kind) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [kind](const Event& e) { return e.kind == kind; }));
  }

  std::filesystem::path dir;
  ServerProcess server;
  int matchPort = 0;
  std::map<const WebSocketClient*, std::deque<Event>> leftover;
};

TEST_F(WebSocketClientTest, TheTokenOpensTheConnectionAndAnythingElseEndsItWithTheReason) {
  const std::string token = SignIn("ann");
  ASSERT_FALSE(token.empty());
  {
    WebSocketClient client(To(matchPort, token));
    const auto hello = Until(client, MessageOf("hello"));
    ASSERT_FALSE(hello.empty());
    EXPECT_EQ(hello.front().kind, Kind::Opened);
    EXPECT_EQ(Last(hello)["seat"], nullptr) << "the server knew the player by the bearer token";
    ASSERT_TRUE(client.Send(Json{{"type", "join"}, {"name", "Ann"}}.dump()));
    const auto queued = Until(client, MessageOf("queued"));
    EXPECT_EQ(Last(queued)["seat"], 0) << "a message sent went out and its answer came back";
  }
  struct Case {
    const char* what;
    int port;
    std::string token;
    int code;
  };
  // Port 9 of the loopback: nothing listens there.
  const std::vector<Case> cases{{"no token", matchPort, "", 401},
                                {"a forged token", matchPort, std::string(64, 'a'), 401},
                                {"another path", matchPort, token, 404},
                                {"nothing listening", 9, token, 0}};
  for (const Case& c : cases) {
    WebSocketClient::Options options = To(c.port, c.token);
    if (std::string(c.what) == "another path") options.url = "ws://127.0.0.1:" + std::to_string(matchPort) + "/other";
    // A refusal is final, whatever the reconnect window.
    options.reconnectWindow = std::chrono::seconds(10);
    WebSocketClient client(options);
    const auto events = Until(client, [](const Event&) { return false; });
    ASSERT_FALSE(events.empty()) << c.what;
    EXPECT_EQ(Count(events, Kind::Opened), 0) << c.what;
    EXPECT_EQ(events.back().kind, Kind::Closed) << c.what;
    EXPECT_EQ(events.back().code, c.code) << c.what << ": " << events.back().text;
    EXPECT_TRUE(client.closed());
    EXPECT_FALSE(client.Send("{}")) << "nothing is queued on a closed client";
  }
  for (const char* url : {"http://127.0.0.1:80/match", "ws://", "ws://host:port/x", "wss://127.0.0.1:1/"}) {
    WebSocketClient::Options options;
    options.url = url;
    WebSocketClient client(options);
    const auto events = client.Poll();
    ASSERT_EQ(events.size(), 1u) << url;
    EXPECT_EQ(events[0].kind, Kind::Closed) << url;
  }
}

TEST_F(WebSocketClientTest, MessagesOverTheBoundsEndOnlyTheirConnection) {
  // A message the server calls malformed: that connection ends with the server's code, no retry.
  WebSocketClient::Options options = To(matchPort, SignIn("ann"));
  options.reconnectWindow = std::chrono::seconds(10);
  WebSocketClient malformed(options);
  WebSocketClient other(To(matchPort, SignIn("bob")));
  Until(malformed, MessageOf("hello"));
  Until(other, MessageOf("hello"));
  ASSERT_TRUE(malformed.Send("{\"type\":\"join\""));
  const auto ended = Until(malformed, [](const Event&) { return false; });
  ASSERT_FALSE(ended.empty());
  EXPECT_EQ(ended.back().kind, Kind::Closed);
  EXPECT_EQ(ended.back().code, 1008) << ended.back().text;
  EXPECT_EQ(Count(ended, Kind::Opened), 0);
  ASSERT_TRUE(other.Send(Json{{"type", "join"}}.dump()));
  EXPECT_EQ(Last(Until(other, MessageOf("queued")))["type"], "queued") << "the other connection goes on";

  // Sends longer than the bound are refused before they leave.
  WebSocketClient::Options small = To(matchPort, SignIn("cid"));
  small.maxMessageBytes = 120;
  WebSocketClient bounded(small);
  Until(bounded, MessageOf("hello"));
  EXPECT_FALSE(bounded.Send(std::string(121, ' ')));
  // The match message (every seat's names) is longer than 120 bytes: received, it ends the connection.
  ASSERT_TRUE(bounded.Send(Json{{"type", "join"}, {"name", "Cid"}}.dump()));
  Until(bounded, MessageOf("queued"));
  ASSERT_TRUE(bounded.Send(Json{{"type", "clock"}, {"advance_ms", 10000}}.dump()));
  const auto tooLong = Until(bounded, MessageOf("match"));
  ASSERT_FALSE(tooLong.empty());
  EXPECT_EQ(tooLong.back().kind, Kind::Closed);
  EXPECT_EQ(tooLong.back().code, 1009) << tooLong.back().text;
}

TEST_F(WebSocketClientTest, MessagesNobodyTakesEndTheConnectionInsteadOfGrowing) {
  WebSocketClient::Options options = To(matchPort, SignIn("ann"));
  options.maxQueued = 2;
  WebSocketClient client(options);
  Until(client, MessageOf("hello"));
  // Four answers, none polled; the sends wait for room in their own bounded queue.
  const auto limit = std::chrono::steady_clock::now() + kHangGuard;
  for (int i = 0; i < 4 && !client.closed(); ++i) {
    while (!client.Send(Json{{"type", "clock"}, {"advance_ms", 1}}.dump()) && !client.closed() &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  while (!client.closed() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(client.closed());
  const auto events = client.Poll();
  EXPECT_EQ(Count(events, Kind::Message), 2) << "no more than the bound were kept";
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, Kind::Closed);
  EXPECT_EQ(events.back().code, 1008) << events.back().text;
}

// The server closes a connection that sends more than 80 messages at once or 40 a second on
// average: 120 sent at once are too many, the same 120 paced by the client all get their answer.
TEST_F(WebSocketClientTest, PacedSendsStayWithinTheServersRateLimit) {
  // The server's allowance grows with its clock: here the real one. Each "again" is answered
  // "refused" (no rematch is open).
  ServerProcess timed;
  ASSERT_TRUE(timed.Start((dir / "timed.db").string(), {"--match-port", "0"})) << timed.error();
  const size_t at = timed.firstLine().find("ws://127.0.0.1:");
  ASSERT_NE(at, std::string::npos);
  const int port = std::stoi(timed.firstLine().substr(at + 15));
  const Json again{{"type", "again"}};
  struct Case {
    const char* what;
    double perSecond;
    bool closed;
  };
  for (const Case& c : {Case{"unpaced", 0.0, true}, Case{"paced", 60.0, false}}) {
    httplib::Client http("127.0.0.1", timed.port());
    const auto login = http.Post("/third", httplib::Params{{"openid", c.what}, {"user_name", c.what}});
    ASSERT_TRUE(login && login->status == 200);
    WebSocketClient::Options options = To(port, Json::parse(login->body)["data"]["token"].get<std::string>());
    options.maxSendsPerSecond = c.perSecond;
    options.sendBurst = 20.0;
    WebSocketClient client(options);
    Until(client, MessageOf("hello"));
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(client.Send(again.dump())) << c.what;
    int answers = 0;
    const auto events = Until(client, [&answers](const Event& e) {
      answers += e.kind == Kind::Message ? 1 : 0;
      return answers == 120;
    });
    ASSERT_FALSE(events.empty()) << c.what;
    EXPECT_EQ(events.back().kind == Kind::Closed, c.closed) << c.what << ": " << events.back().text;
    if (c.closed) {
      EXPECT_EQ(events.back().code, 1008) << events.back().text;
    } else {
      EXPECT_EQ(answers, 120);
    }
  }
}

TEST_F(WebSocketClientTest, ALostConnectionIsMadeAgainWithinTheWindowAndKeepsItsSeat) {
  LoopbackRelay relay(matchPort);
  ASSERT_GT(relay.port(), 0);
  WebSocketClient::Options options = To(relay.port(), SignIn("ann"));
  options.reconnectWindow = std::chrono::seconds(10);
  WebSocketClient client(options);
  Until(client, MessageOf("hello"));
  ASSERT_TRUE(client.Send(Json{{"type", "join"}, {"name", "Ann"}}.dump()));
  const int seat = Last(Until(client, MessageOf("queued")))["seat"];

  relay.Cut();
  const auto dropped = Until(client, [](const Event& e) { return e.kind == Kind::Dropped; });
  ASSERT_FALSE(dropped.empty());
  ASSERT_EQ(dropped.back().kind, Kind::Dropped);
  // Sent while the link is down: it waits for the next connection.
  ASSERT_TRUE(client.Send(Json{{"type", "again"}}.dump()));
  const auto back = Until(client, MessageOf("hello"));
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(Count(back, Kind::Opened), 1);
  EXPECT_EQ(Last(back)["seat"], seat) << "the server kept the seat for the connection made again";
  EXPECT_EQ(Last(Until(client, MessageOf("queued")))["seat"], seat) << "and told its state";
  // The queued message went out on the new connection (no rematch is open: refused).
  EXPECT_EQ(Last(Until(client, MessageOf("refused")))["type"], "refused");
  EXPECT_GE(relay.accepted(), 2);

  // A link that stays down: given up once the window has passed, with no connection made.
  WebSocketClient::Options brief = To(relay.port(), SignIn("bob"));
  brief.reconnectWindow = std::chrono::milliseconds(600);
  brief.reconnectPause = std::chrono::milliseconds(100);
  WebSocketClient lost(brief);
  Until(lost, MessageOf("hello"));
  relay.Refuse(true);
  relay.Cut();
  const auto end = Until(lost, [](const Event&) { return false; });
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(Count(end, Kind::Dropped), 1);
  EXPECT_EQ(Count(end, Kind::Opened), 0);
  EXPECT_EQ(end.back().kind, Kind::Closed);
  EXPECT_EQ(end.back().code, 0) << end.back().text;
}

}  // namespace
