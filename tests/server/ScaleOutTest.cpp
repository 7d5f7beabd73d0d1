#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/MatchClient.h"
#include "server/ServerFixture.h"
#include "server/ThrowAwayHaproxy.h"
#include "server/ThrowAwayRedis.h"

namespace {

using Json = nlohmann::json;

// Two server processes on one PostgreSQL, Redis between them and haproxy in front, all started by
// the test on the loopback. The matches run on the stepped clock, moved by the players' "clock"
// messages, which reach the match's home like every other message.
class ScaleOutTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!redis_.Start()) GTEST_SKIP() << "Redis cannot start here: " << redis_.why();
    for (const char* name : {"a", "b"}) {
      ServerProcess& server = StartServer({"--match-port", "0", "--stepped-clock", "--match-seed", "7", "--redis",
                                           redis_.Address(), "--process-id", name});
      ASSERT_NE(server.port(), 0) << server.error();
      processes_.push_back(&server);
      matchPorts_.push_back(MatchPortOf(server));
    }
    if (!haproxy_.Start(folder_, {{processes_[0]->port(), matchPorts_[0]}, {processes_[1]->port(), matchPorts_[1]}}))
      GTEST_SKIP() << "haproxy cannot start here: " << haproxy_.why();
  }

  static int MatchPortOf(const ServerProcess& server) {
    const std::string& line = server.firstLine();
    const size_t at = line.find("ws://127.0.0.1:");
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_NE(line.find("shared through Redis"), std::string::npos) << line;
    return at == std::string::npos ? 0 : std::stoi(line.substr(at + 15));
  }

  // Signs in through haproxy.
  Login SignInThroughBalancer(const std::string& who) {
    httplib::Client client("127.0.0.1", haproxy_.apiPort());
    client.set_read_timeout(60, 0);
    const httplib::Params form = {{"openid", who}, {"user_name", who}};
    const Answer answer = From(client.Post("/third", httplib::Headers{}, form));
    EXPECT_EQ(answer.status, 200);
    if (answer.status != 200) return {};
    return {answer.body["data"]["user"]["user_id"].get<std::string>(), answer.body["data"]["token"].get<std::string>()};
  }

  // Runs one command on the Redis; its integer answer, or -3.
  int64_t RedisCommand(const std::vector<std::string>& words) {
    redisContext* context = redisConnect("127.0.0.1", redis_.port());
    if (!context || context->err) {
      redisFree(context);
      return -3;
    }
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& w : words) {
      argv.push_back(w.data());
      lengths.push_back(w.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    const int64_t answer = reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -3;
    freeReplyObject(reply);
    redisFree(context);
    return answer;
  }

  // Milliseconds left on a key of the Redis, -2 when there is none.
  int64_t KeyLifeMs(const std::string& key) {
    redisContext* context = redisConnect("127.0.0.1", redis_.port());
    if (!context || context->err) {
      redisFree(context);
      return -3;
    }
    auto* reply = static_cast<redisReply*>(redisCommand(context, "PTTL %s", key.c_str()));
    const int64_t life = reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -3;
    freeReplyObject(reply);
    redisFree(context);
    return life;
  }

  static Json Hit(int seat, int64_t trackMs, int64_t score) {
    return {{"type", "hit"}, {"seat", seat}, {"track_ms", trackMs}, {"score", score}, {"note_type", 0}, {"stars", 0}};
  }

  ThrowAwayRedis redis_;
  ThrowAwayHaproxy haproxy_;
  std::vector<ServerProcess*> processes_;
  std::vector<int> matchPorts_;
};

TEST_P(ScaleOutTest, PlayersOnTwoProcessesPlayOneMatchAndAReconnectThroughTheOtherKeepsTheSeat) {
  std::vector<Login> logins;
  std::vector<std::unique_ptr<MatchClient>> clients;
  std::vector<int> seats;
  for (const char* who : {"Ann", "Bob", "Cid", "Dee"}) {
    logins.push_back(SignInThroughBalancer(who));
    // Round robin: Ann and Cid reach process a, Bob and Dee process b.
    clients.push_back(std::make_unique<MatchClient>());
    ASSERT_EQ(clients.back()->Connect(haproxy_.matchPort(), logins.back().token), 101) << who;
    const Json hello = clients.back()->NextOf("hello");
    EXPECT_EQ(hello["user_id"], logins.back().userId);
    EXPECT_TRUE(hello["seat"].is_null());
    clients.back()->Send({{"type", "join"}, {"name", who}});
    const Json queued = clients.back()->NextOf("queued");
    ASSERT_EQ(queued["type"], "queued") << who << ": " << queued.dump();
    seats.push_back(queued["seat"]);
  }
  // One queue: the four are seated in one match, formed at once by the fourth.
  std::vector<Json> matches;
  for (auto& client : clients) matches.push_back(client->NextOf("match"));
  for (size_t i = 0; i < clients.size(); ++i) {
    ASSERT_EQ(matches[i]["type"], "match") << matches[i].dump();
    EXPECT_EQ(matches[i]["seat"], seats[i]);
    EXPECT_EQ(matches[i]["match_id"], matches[0]["match_id"]);
    EXPECT_EQ(matches[i]["level_id"], matches[0]["level_id"]);
    EXPECT_EQ(matches[i]["players"], matches[0]["players"]);
    EXPECT_TRUE(matches[0]["players"][i]["real"]);
    EXPECT_EQ(matches[0]["players"][static_cast<size_t>(seats[i])]["user_id"], logins[i].userId);
  }

  // Every report reaches every client as the same board, whichever process it is on.
  for (int round = 1; round <= 2; ++round) {
    for (size_t r = 0; r < clients.size(); ++r) {
      clients[r]->Send(Hit(seats[r], round * 1000 + static_cast<int64_t>(r), round * 100 + static_cast<int64_t>(r) * 10));
      std::vector<Json> boards;
      for (auto& client : clients) boards.push_back(client->NextOf("board"));
      for (const Json& board : boards) EXPECT_EQ(board, boards[0]) << "round " << round << " reporter " << r;
      EXPECT_EQ(boards[0]["rows"].size(), 4u);
    }
  }

  // Ann (on a) and Bob (on b) drop; each comes back through the other process and keeps the seat.
  for (size_t who : {size_t{0}, size_t{1}}) {
    clients[who]->Drop();
    for (size_t i = 0; i < clients.size(); ++i) {
      if (i != who) {
        EXPECT_EQ(clients[i]->NextOf("dropped")["seat"], seats[who]);
      }
    }
    const int other = matchPorts_[who == 0 ? 1 : 0];
    ASSERT_EQ(clients[who]->Connect(other, logins[who].token), 101);
    const Json hello = clients[who]->NextOf("hello");
    EXPECT_EQ(hello["seat"], seats[who]) << hello.dump();
    EXPECT_EQ(clients[who]->NextOf("match")["match_id"], matches[0]["match_id"]);
    // The latest board comes with the match.
    EXPECT_EQ(clients[who]->NextOf("board")["rows"].size(), 4u);
    for (size_t i = 0; i < clients.size(); ++i) {
      if (i != who) {
        EXPECT_EQ(clients[i]->NextOf("back")["seat"], seats[who]);
      }
    }
  }
  // Envelopes that no server process writes reach both processes' channels: each is logged and
  // dropped, and the match goes on.
  for (const char* process : {"a", "b"}) {
    for (const char* junk : {"not json", R"({"op":"open","from":"x","connection":"one","user":1})",
                             R"({"op":"text","from":"x","connection":7,"text":5})", R"({"op":"teleport"})"}) {
      EXPECT_EQ(RedisCommand({"PUBLISH", std::string("match-server:") + process, junk}), 1) << process << junk;
    }
  }
  clients[0]->Send(Hit(seats[0], 5000, 900));
  std::vector<Json> boards;
  for (auto& client : clients) boards.push_back(client->NextOf("board"));
  for (const Json& board : boards) EXPECT_EQ(board, boards[0]);
  EXPECT_EQ(boards[0]["rows"][0]["seat"], seats[0]) << boards[0].dump();
  EXPECT_EQ(boards[0]["rows"][0]["score"], 900);

  // The same standing on every client, whichever process it is on.
  for (size_t r = 0; r < clients.size(); ++r)
    clients[r]->Send({{"type", "finish"}, {"seat", seats[r]}, {"track_ms", 9000}, {"score", r == 0 ? 900 : 400}});
  std::vector<Json> results;
  for (auto& client : clients) results.push_back(client->NextOf("result"));
  for (const Json& result : results) {
    ASSERT_EQ(result["type"], "result") << result.dump();
    EXPECT_EQ(result["standing"], results[0]["standing"]);
  }
  EXPECT_EQ(results[0]["standing"][0]["user_id"], logins[0].userId);
  EXPECT_EQ(results[0]["standing"][0]["coins"], 50);

  // A seat whose player is away is kept in Redis for the reconnect window alone.
  clients[3]->Drop();
  const std::string key = "seat:" + logins[3].userId;
  int64_t life = -3;
  for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < guard;) {
    life = KeyLifeMs(key);
    if (life > 0 && life <= 10000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(life, 0);
  EXPECT_LE(life, 10000);
}

INSTANTIATE_TEST_SUITE_P(Postgres, ScaleOutTest, ::testing::Values("postgresql"), EngineName);

}  // namespace
