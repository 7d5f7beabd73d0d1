#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server/ServerFixture.h"

namespace {

using namespace std::chrono_literals;

class GameServerTest : public ServerFixture {};

TEST_P(GameServerTest, LoginsKeepOneIdPerIdentityAndSavesRoundTrip) {
  ServerProcess& server = StartServer();
  const Login first = SignIn(server, "social-1", "Ann");
  // The same openid with another display name: the id must stay, while the token is new and does
  // not replace the first one, which is used again below.
  const Login again = SignIn(server, "social-1", "Ann B");
  const Login other = SignIn(server, "social-2", "Bob");
  ASSERT_FALSE(first.userId.empty());
  EXPECT_EQ(again.userId, first.userId);
  EXPECT_NE(again.token, first.token);
  EXPECT_NE(other.userId, first.userId);

  // The device-id login at the base URL is a separate identity space.
  const Answer quick = Post(server, "/", {{"imei", "social-1"}, {"user_name", "Dev"}});
  ASSERT_EQ(quick.status, 200);
  EXPECT_EQ(quick.body["head"]["code"], 200);
  // The conversion throws unless user_id is a JSON string, so a numeric id would fail here.
  const std::string quickId = quick.body["data"]["user"]["user_id"];
  EXPECT_NE(quickId, first.userId);
  EXPECT_NE(quickId, other.userId);

  // A new user holds no save; an update is read back as sent, and both tokens of a user work.
  Answer read = Read(server, first);
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.body["head"]["code"], 200);
  EXPECT_EQ(read.body["data"]["per_data"], "");
  const std::string save = "H4sIAAAAAAAA/+tiZGBk+P///39+AQ==";  // any text; '+', '/' and '=' survive
  ASSERT_EQ(Update(server, first, save).status, 200);
  EXPECT_EQ(Read(server, again).body["data"]["per_data"], save);
  EXPECT_EQ(Read(server, other).body["data"]["per_data"], "");

  // A save of a large catalogue: far beyond the 8 KB an HTTP library may allow a form by default.
  std::string large;
  // Stops at the first length of 102400 or more. The '+', '/' and '=' in each piece are
  // percent-encoded in the form, so the body sent is larger still.
  for (int i = 0; large.size() < 100 * 1024; ++i) large += "H4sI+/" + std::to_string(i) + "==";
  ASSERT_EQ(Update(server, first, large).status, 200);
  EXPECT_EQ(Read(server, first).body["data"]["per_data"], large);
}

TEST_P(GameServerTest, MalformedRequestsGetClearRefusals) {
  ServerProcess& server = StartServer({"--max-body", "4096"});
  const Login login = SignIn(server, "social-1");
  const auto token = Bearer(login.token);
  const std::string id = login.userId;
  struct Case {
    const char* what;
    std::function<Answer()> send;
    int status;
  };
  // The update and read cases carry a valid token, so their refusal is due to the malformed
  // request and not to a missing sign-in. The 300-character openid is far below the 4096-byte body
  // limit and so meets a limit of its own.
  const std::vector<Case> cases = {
      {"login without openid", [&] { return Post(server, "/third", {{"user_name", "x"}}); }, 400},
      {"login with empty openid", [&] { return Post(server, "/third", {{"openid", ""}}); }, 400},
      {"device login without imei", [&] { return Post(server, "/", {{"user_name", "x"}}); }, 400},
      {"openid too long", [&] { return Post(server, "/third", {{"openid", std::string(300, 'a')}}); }, 413},
      {"read with a word for an id", [&] { return Get(server, "/user/msg?user_id=abc&aim_user_id=abc", token); }, 400},
      {"read without aim", [&] { return Get(server, "/user/msg?user_id=" + id, token); }, 400},
      {"read with a negative id", [&] { return Get(server, "/user/msg?user_id=-1&aim_user_id=-1", token); }, 400},
      {"update without per_data", [&] { return Post(server, "/userupdate", {{"user_id", id}}, token); }, 400},
      {"update with user_id twice",
       [&] { return Post(server, "/userupdate", {{"user_id", id}, {"user_id", "99"}, {"per_data", "x"}}, token); },
       400},
      {"unknown path", [&] { return Get(server, "/admin"); }, 404},
      {"update that is not a form",
       [&] {
         // Uses the client directly because Post() can send nothing but a form.
         httplib::Client client("127.0.0.1", server.port());
         return From(client.Post("/userupdate", token, R"({"user_id":1})", "application/json"));
       },
       415},
      {"broken percent encoding",
       [&] {
         // The body is written by hand: Params would encode the percent sign as %25 and the server
         // would receive a well-formed "%zz" value.
         httplib::Client client("127.0.0.1", server.port());
         return From(client.Post("/userupdate", token, "user_id=" + id + "&per_data=%zz", "application/x-www-form-urlencoded"));
       },
       400},
      {"body over the limit",
       [&] { return Post(server, "/userupdate", {{"user_id", id}, {"per_data", std::string(5000, 'a')}}, token); },
       413},
  };
  for (const Case& c : cases) {
    const Answer answer = c.send();
    EXPECT_EQ(answer.status, c.status) << c.what;
    // Must be fatal: after a reply that is not JSON, or no reply, the lookups below would have no
    // object to work on.
    ASSERT_TRUE(answer.body.is_object()) << c.what;
    EXPECT_EQ(answer.body["head"]["code"], c.status) << c.what;
    EXPECT_TRUE(answer.body["head"]["msg"].is_string()) << c.what;
    EXPECT_FALSE(answer.body.contains("data")) << c.what;
  }
  // Still serving, nothing stored by the refused updates.
  EXPECT_EQ(Read(server, login).body["data"]["per_data"], "");
}

TEST_P(GameServerTest, OnlyTheUsersOwnLiveTokenReadsOrWritesItsSave) {
  // Long enough that a loaded machine gets through the cases before the tokens expire.
  ServerProcess& server = StartServer({"--token-ttl", "3"});
  const Login ann = SignIn(server, "ann");
  const Login bob = SignIn(server, "bob");
  ASSERT_EQ(Update(server, ann, "ann-save").status, 200);
  const std::string annRead = "/user/msg?user_id=" + ann.userId + "&aim_user_id=" + ann.userId;
  // No server issued this value, so it has to be refused as unknown.
  const std::string forged(64, 'a');
  struct Case {
    const char* what;
    std::function<Answer()> send;
    int status;
  };
  // The statuses separate three situations: 401 when no valid token is presented, 403 when the
  // token is valid but belongs to another user, and 400 when header and form field name different
  // tokens.
  const std::vector<Case> cases = {
      {"read without a token", [&] { return Get(server, annRead); }, 401},
      {"read with another user's token", [&] { return Get(server, annRead, Bearer(bob.token)); }, 403},
      {"read of another user's data as the aim",
       [&] { return Get(server, "/user/msg?user_id=" + bob.userId + "&aim_user_id=" + ann.userId, Bearer(bob.token)); },
       403},
      {"read with a forged token", [&] { return Get(server, annRead, Bearer(forged)); }, 401},
      {"read with a token of the wrong shape", [&] { return Get(server, annRead, Bearer("'; DROP TABLE users;--")); }, 401},
      {"read with another scheme", [&] { return Get(server, annRead, {{"Authorization", "Basic YTpi"}}); }, 401},
      {"update without a token", [&] { return Post(server, "/userupdate", {{"user_id", ann.userId}, {"per_data", "x"}}); }, 401},
      {"update with another user's token in the form",
       [&] { return Post(server, "/userupdate", {{"user_id", ann.userId}, {"per_data", "x"}, {"token", bob.token}}); },
       403},
      {"update with a forged token", [&] { return Update(server, {ann.userId, forged}, "x"); }, 401},
      {"update whose header and field disagree",
       [&] {
         // Both tokens are genuine and the header's even belongs to the right user, yet the
         // request is refused instead of one token being preferred.
         return Post(server, "/userupdate", {{"user_id", ann.userId}, {"per_data", "x"}, {"token", bob.token}},
                     Bearer(ann.token));
       },
       400},
  };
  for (const Case& c : cases) {
    const Answer answer = c.send();
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(answer.body["head"]["code"], c.status) << c.what;
  }
  // The token in the form field alone is enough.
  EXPECT_EQ(Post(server, "/userupdate", {{"user_id", ann.userId}, {"per_data", "form-only"}, {"token", ann.token}}).status,
            200);

  // Once expired, the same token is refused; nothing changed the save.
  const Login expiring = SignIn(server, "ann");
  // This is 100 ms more than the 3-second lifetime, so the token just issued has run out, and so
  // has the older one in `ann`.
  std::this_thread::sleep_for(3100ms);
  EXPECT_EQ(Read(server, expiring).status, 401);
  EXPECT_EQ(Update(server, expiring, "late").status, 401);
  EXPECT_EQ(Read(server, ann).status, 401);
  // Reading needs a new token by now; "form-only" then shows that the "late" update was not
  // stored.
  const Login fresh = SignIn(server, "ann");
  EXPECT_EQ(Read(server, fresh).body["data"]["per_data"], "form-only");
}

TEST_P(GameServerTest, SaveOverTheLimitIsRefusedAndTheStoredOneKept) {
  ServerProcess& server = StartServer({"--max-per-data", "1000"});
  const Login login = SignIn(server, "social-1");
  // The limit is inclusive: 1000 characters are stored and 1001 are refused.
  const std::string fits(1000, 'a');
  ASSERT_EQ(Update(server, login, fits).status, 200);
  const Answer refused = Update(server, login, std::string(1001, 'b'));
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body["head"]["code"], 413);
  EXPECT_EQ(Read(server, login).body["data"]["per_data"], fits);
}

// Every client writes its own counter again and again; after a SIGKILL and a restart each stored
// counter is the last one acknowledged, or the one that was in flight when the process died.
TEST_P(GameServerTest, NoAcknowledgedUpdateIsLostWhenTheServerIsKilled) {
  ServerProcess& server = StartServer();
  constexpr int kClients = 12;
  std::vector<Login> logins;
  for (int i = 0; i < kClients; ++i) logins.push_back(SignIn(server, "burst-" + std::to_string(i)));
  // Plain ints are enough because each thread writes only its own element and the main thread
  // reads them after the join.
  std::vector<int> acknowledged(kClients, 0);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_connection_timeout(2, 0);
      client.set_read_timeout(5, 0);
      // The loop has no end of its own; a thread leaves when a request fails, which the kill
      // brings about. The next save is sent only after the previous one was answered, so a client
      // has at most one update in flight.
      for (int n = 1;; ++n) {
        const std::string save = "save-" + std::to_string(n) + "-" + std::string(2000, 'x');
        const auto result = client.Post("/userupdate", Bearer(logins[i].token),
                                        httplib::Params{{"user_id", logins[i].userId}, {"per_data", save}});
        if (!result || result->status != 200) return;
        acknowledged[i] = n;
        ++answered;
      }
    });
  }
  while (answered < 200) std::this_thread::sleep_for(1ms);
  // SIGKILL gives the server no chance to finish or flush anything, so what was acknowledged must
  // already be durable.
  server.Kill();
  for (std::thread& t : clients) t.join();

  // Gets the same database argument as the killed server, so it has to recover whatever that one
  // left behind.
  ServerProcess& restarted = StartServer();
  for (int i = 0; i < kClients; ++i) {
    const Login fresh = SignIn(restarted, "burst-" + std::to_string(i));
    const std::string stored = Read(restarted, fresh).body["data"]["per_data"];
    // A client that got no answer before the kill may have nothing stored (or its first save).
    if (stored.empty()) {
      EXPECT_EQ(acknowledged[i], 0) << "client " << i << " lost acknowledged saves";
      continue;
    }
    // "save-" is five characters, so the search for the second dash starts at 5. For "save-17-xxx"
    // it is found at 7, the prefix is "save-17", and its tail from 5 gives 17.
    const std::string prefix = stored.substr(0, stored.find('-', 5));
    const int storedNumber = std::stoi(prefix.substr(5));
    // One more than acknowledged is allowed because the server may have committed a save whose
    // answer never reached the client.
    EXPECT_TRUE(storedNumber == acknowledged[i] || storedNumber == acknowledged[i] + 1)
        << "client " << i << ": stored " << storedNumber << ", acknowledged " << acknowledged[i];
  }
}

// Many players at once, so that their updates share commits: every stored save after a SIGKILL in
// the middle of the burst is, byte for byte, the last one its client had answered or the one it
// had in flight. A batch is answered only once it is committed, so an answer never runs ahead.
TEST_P(GameServerTest, NoAcknowledgedUpdateIsLostWhenTheServerIsKilledAmidGroupedCommits) {
  constexpr int kClients = 48;
  const std::vector<std::string> options = {"--threads", "64", "--max-connections-per-address", "200",
                                            "--login-burst", "200"};
  ServerProcess& server = StartServer(options);
  std::vector<Login> logins;
  for (int i = 0; i < kClients; ++i) logins.push_back(SignIn(server, "group-" + std::to_string(i)));
  // Saves of differing sizes, each naming its client and its number.
  const auto saveOf = [](int client, int n) {
    return "c" + std::to_string(client) + "-n" + std::to_string(n) + "-" +
           std::string(static_cast<size_t>(500 + (client * 131 + n * 17) % 3000), static_cast<char>('a' + n % 26));
  };
  std::vector<int> acknowledged(kClients, 0);
  std::atomic<int> answered{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_keep_alive(true);
      client.set_connection_timeout(5, 0);
      client.set_read_timeout(30, 0);
      while (!go) std::this_thread::yield();
      for (int n = 1;; ++n) {
        const auto result = client.Post("/userupdate", Bearer(logins[i].token),
                                        httplib::Params{{"user_id", logins[i].userId}, {"per_data", saveOf(i, n)}});
        if (!result || result->status != 200) return;
        acknowledged[i] = n;
        ++answered;
      }
    });
  }
  go = true;
  while (answered < kClients * 8) std::this_thread::sleep_for(1ms);
  server.Kill();
  for (std::thread& t : clients) t.join();

  ServerProcess& restarted = StartServer(options);
  for (int i = 0; i < kClients; ++i) {
    const Login fresh = SignIn(restarted, "group-" + std::to_string(i));
    const Answer read = Read(restarted, fresh);
    ASSERT_EQ(read.status, 200) << "client " << i;
    const std::string stored = read.body["data"]["per_data"];
    const int last = acknowledged[i];
    const bool asAnswered = last == 0 ? stored.empty() : stored == saveOf(i, last);
    EXPECT_TRUE(asAnswered || stored == saveOf(i, last + 1))
        << "client " << i << ": acknowledged " << last << ", stored " << stored.substr(0, 16);
  }
  // The file takes writes again.
  const Login after = SignIn(restarted, "group-0");
  ASSERT_EQ(Update(restarted, after, "after the kill").status, 200);
  EXPECT_EQ(Read(restarted, after).body["data"]["per_data"], "after the kill");
}

INSTANTIATE_TEST_SUITE_P(Engines, GameServerTest, ::testing::Values("sqlite", "postgresql"), EngineName);

class DatabaseRestartTest : public ServerFixture {};

// Every connection of the server is cut when the database goes down; each is opened anew when it is
// next used, and the statement it failed runs once more, so no player sees the restart.
TEST_P(DatabaseRestartTest, UpdatesAreAnsweredAfterTheDatabaseRestarts) {
  ServerProcess& server = StartServer({"--db-connections", "4"});
  std::vector<Login> logins;
  for (int i = 0; i < 8; ++i) logins.push_back(SignIn(server, "restart-" + std::to_string(i)));
  ASSERT_EQ(Update(server, logins[0], "before").status, 200);
  ASSERT_TRUE(postgres_->Restart());
  // Together, so that the updates share pipelines on the reopened connections.
  std::vector<int> statuses(logins.size());
  std::vector<std::thread> clients;
  for (size_t i = 0; i < logins.size(); ++i)
    clients.emplace_back([&, i] { statuses[i] = Update(server, logins[i], "after-" + std::to_string(i)).status; });
  for (std::thread& t : clients) t.join();
  for (size_t i = 0; i < logins.size(); ++i) {
    EXPECT_EQ(statuses[i], 200) << "player " << i;
    EXPECT_EQ(Read(server, logins[i]).body["data"]["per_data"], "after-" + std::to_string(i)) << "player " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Postgres, DatabaseRestartTest, ::testing::Values("postgresql"), EngineName);

// A separate class gives these tests a suite of their own, which needs its own instantiation
// below.
class SharedDatabaseTest : public ServerFixture {};

// Stateless processes: a session made by one is honoured by the other, and logins of one identity
// racing on both get one user id.
TEST_P(SharedDatabaseTest, TwoProcessesServeTheSameUsers) {
  ServerProcess& a = StartServer();
  ServerProcess& b = StartServer();
  ASSERT_NE(a.port(), b.port());
  const Login onA = SignIn(a, "shared");
  // The token was issued by `a` and is used on `b`; the read on `a` then shows that it serves no
  // stale copy of the save.
  ASSERT_EQ(Update(b, onA, "written-on-b").status, 200);
  EXPECT_EQ(Read(a, onA).body["data"]["per_data"], "written-on-b");

  // Sized before the threads start, so each can write its own element without a lock.
  std::vector<std::string> ids(16);
  std::vector<std::thread> racers;
  for (size_t i = 0; i < ids.size(); ++i) {
    // Odd indices sign in on `a` and even ones on `b`, eight each.
    racers.emplace_back([&, i] { ids[i] = SignIn(i % 2 ? a : b, "racing").userId; });
  }
  for (std::thread& t : racers) t.join();
  for (const std::string& id : ids) EXPECT_EQ(id, ids.front());
  // Failed sign-ins return empty ids, which would all be equal and pass the comparison above.
  EXPECT_FALSE(ids.front().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedDatabaseTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
