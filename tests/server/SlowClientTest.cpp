#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "server/RawConnection.h"
#include "server/ServerFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SlowClientTest : public ServerFixture {
 protected:
  // Loopback source addresses, one per group of clients, kept below the per-address cap.
  static std::string Source(int group, int index) {
    return "127.0." + std::to_string(group) + "." + std::to_string(index + 1);
  }
  static std::string LoginRequest(const std::string& openid, bool close) {
    const std::string body = "openid=" + openid;
    return "POST /third HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           std::string(close ? "Connection: close\r\n" : "") + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }
  static constexpr const char* kSlowStart = "POST /third HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
};

// 2,000 silent connections and 200 clients sending a request one byte at a time, all held open by
// generous deadlines, while players sign in.
TEST_P(SlowClientTest, ALoginIsAnsweredWhileSlowAndIdleClientsAreHeld) {
  constexpr int kIdle = 2000;
  constexpr int kSlow = 200;
  constexpr int kSources = 100;  // 22 connections each, below the default cap of 32 per address
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  if (files.rlim_cur < kIdle + kSlow + 400)
    GTEST_SKIP() << "the descriptor limit (" << files.rlim_cur << ") cannot hold " << kIdle + kSlow << " connections";

  ServerProcess& server = StartServer({"--request-timeout", "600", "--idle-timeout", "600"});
  std::vector<RawConnection> idle(kIdle);
  std::vector<RawConnection> slow(kSlow);
  for (int i = 0; i < kIdle; ++i) ASSERT_TRUE(idle[i].Open(server.port(), Source(4, i % kSources))) << "idle " << i;
  for (int i = 0; i < kSlow; ++i) {
    ASSERT_TRUE(slow[i].Open(server.port(), Source(4, i % kSources))) << "slow " << i;
    ASSERT_TRUE(slow[i].Send(kSlowStart)) << "slow " << i;
  }
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    while (trickling) {
      for (RawConnection& c : slow) c.Send("a");
      std::this_thread::sleep_for(1s);
    }
  });

  std::vector<double> latencies;
  for (int i = 0; i < 10; ++i) {
    httplib::Client client("127.0.0.1", server.port());
    // Hang guards only, far above what any machine needs.
    client.set_connection_timeout(30, 0);
    client.set_read_timeout(30, 0);
    const auto start = Clock::now();
    const auto result = client.Post("/third", httplib::Params{{"openid", "player-" + std::to_string(i)}});
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ASSERT_TRUE(result) << "login " << i << " got no answer while the slow clients were held";
    ASSERT_EQ(result->status, 200) << result->body;
  }
  // The attackers were served nothing and not cut off: they were all still held.
  int held = 0;
  for (const RawConnection& c : idle) held += c.Untouched();
  for (const RawConnection& c : slow) held += c.Untouched();
  trickling = false;
  trickle.join();
  EXPECT_EQ(held, kIdle + kSlow);

  std::sort(latencies.begin(), latencies.end());
  std::printf("login latency with %d idle and %d slow connections held (%s): median %.1f ms, max %.1f ms\n", kIdle,
              kSlow, GetParam().c_str(), latencies[latencies.size() / 2], latencies.back());
  RecordProperty("login_latency_max_ms", std::to_string(latencies.back()));
}

INSTANTIATE_TEST_SUITE_P(Engines, SlowClientTest, ::testing::Values("sqlite", "postgresql"), EngineName);

// What the front does whatever the store.
class ConnectionLimitTest : public SlowClientTest {};

TEST_P(ConnectionLimitTest, DeadlinesCutOffSlowAndSilentClients) {
  ServerProcess& server = StartServer({"--request-timeout", "1", "--idle-timeout", "1"});
  RawConnection silent;
  ASSERT_TRUE(silent.Open(server.port()));
  RawConnection slowHead;
  ASSERT_TRUE(slowHead.Open(server.port()));
  ASSERT_TRUE(slowHead.Send(kSlowStart));
  RawConnection slowBody;
  ASSERT_TRUE(slowBody.Open(server.port()));
  ASSERT_TRUE(slowBody.Send("POST /third HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 100\r\n\r\nopenid="));
  RawConnection keptAlive;
  ASSERT_TRUE(keptAlive.Open(server.port()));
  ASSERT_TRUE(keptAlive.Send(LoginRequest("kept", false)));
  ASSERT_EQ(keptAlive.ReadAnswer().status, 200);

  // Both slow senders keep sending a byte every 100 ms; the deadline is for the whole request.
  RawConnection::Reply headReply;
  RawConnection::Reply bodyReply;
  const auto guard = Clock::now() + 30s;
  while ((headReply.status == 0 || bodyReply.status == 0) && Clock::now() < guard) {
    if (headReply.status == 0 && slowHead.Send("a")) headReply = slowHead.ReadAnswer(100ms);
    if (bodyReply.status == 0 && slowBody.Send("a")) bodyReply = slowBody.ReadAnswer(100ms);
  }
  EXPECT_EQ(headReply.status, 408);
  EXPECT_EQ(bodyReply.status, 408);
  EXPECT_EQ(nlohmann::json::parse(headReply.body, nullptr, false)["head"]["code"], 408);
  EXPECT_TRUE(slowHead.ClosedByServer());
  EXPECT_TRUE(slowBody.ClosedByServer());
  // Silent and finished connections are closed without a word.
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_EQ(silent.ReadAnswer(10ms).status, 0);
  EXPECT_TRUE(keptAlive.ClosedByServer());
  // And the server serves on.
  EXPECT_EQ(SignIn(server, "after").userId.empty(), false);
}

TEST_P(ConnectionLimitTest, ConnectionsAreCappedPerAddressAndInAll) {
  {
    ServerProcess& server = StartServer({"--max-connections-per-address", "4"});
    std::vector<RawConnection> held(4);
    for (RawConnection& c : held) ASSERT_TRUE(c.Open(server.port(), "127.0.5.1"));
    RawConnection fifth;
    ASSERT_TRUE(fifth.Open(server.port(), "127.0.5.1"));
    const RawConnection::Reply refused = fifth.ReadAnswer();
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(nlohmann::json::parse(refused.body, nullptr, false)["head"]["code"], 429);
    EXPECT_TRUE(fifth.ClosedByServer());
    // Another address is served as ever.
    RawConnection other;
    ASSERT_TRUE(other.Open(server.port(), "127.0.5.2"));
    ASSERT_TRUE(other.Send(LoginRequest("other", true)));
    EXPECT_EQ(other.ReadAnswer().status, 200);
    // Once one of the four is gone, the address gets a place again (the server sees the close soon).
    held[0].Close();
    int status = 0;
    for (const auto guard = Clock::now() + 20s; status != 200 && Clock::now() < guard;) {
      RawConnection again;
      if (again.Open(server.port(), "127.0.5.1") && again.Send(LoginRequest("again", true)))
        status = again.ReadAnswer().status;
      if (status != 200) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(status, 200);
  }
  {
    ServerProcess& server = StartServer({"--max-connections", "6", "--max-connections-per-address", "100"});
    std::vector<RawConnection> held(6);
    for (RawConnection& c : held) {
      ASSERT_TRUE(c.Open(server.port(), "127.0.6.1"));
      // Accepted in order: each is idle longer than the next.
      std::this_thread::sleep_for(20ms);
    }
    // Full: a new client is served, and the connection idle longest is closed to make room.
    RawConnection newcomer;
    ASSERT_TRUE(newcomer.Open(server.port(), "127.0.6.2"));
    ASSERT_TRUE(newcomer.Send(LoginRequest("newcomer", true)));
    EXPECT_EQ(newcomer.ReadAnswer().status, 200);
    EXPECT_TRUE(held[0].ClosedByServer());
    for (size_t i = 1; i < held.size(); ++i) EXPECT_TRUE(held[i].Untouched()) << i;
    newcomer.Close();
    // When every place holds a request under way, nothing is idle to close: the newcomer is told.
    // Each head asks for "100 Continue", so the client knows the server has read it.
    const std::string waitingHead =
        "POST /third HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Expect: 100-continue\r\nContent-Length: 10\r\n\r\n";
    for (size_t i = 1; i < held.size(); ++i) {
      ASSERT_TRUE(held[i].Send(waitingHead));
      ASSERT_EQ(held[i].ReadAnswer().status, 100) << i;
    }
    // The newcomer's place, or the one it leaves behind after its answer.
    ASSERT_TRUE(held[0].Open(server.port(), "127.0.6.1"));
    ASSERT_TRUE(held[0].Send(waitingHead));
    ASSERT_EQ(held[0].ReadAnswer().status, 100);
    RawConnection refused;
    ASSERT_TRUE(refused.Open(server.port(), "127.0.6.3"));
    const RawConnection::Reply reply = refused.ReadAnswer();
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(nlohmann::json::parse(reply.body, nullptr, false)["head"]["code"], 503);
    EXPECT_TRUE(refused.ClosedByServer());
    for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(held[i].Untouched()) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ConnectionLimitTest, ::testing::Values("sqlite"), EngineName);

}  // namespace
