#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/RawConnection.h"
#include "server/ServerFixture.h"

namespace {

class HostileClientTest : public ServerFixture {
 protected:
  // A whole form POST as bytes, with the headers given (Content-Length among them or not).
  static std::string FormRequest(const std::string& path, const std::string& body, const std::string& headers) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           headers + "\r\n" + body;
  }
  static std::string Length(size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; }
  static int64_t Id(const std::string& text) { return std::stoll(text); }
};

TEST_P(HostileClientTest, TextFieldsThatAreNotUtf8AreRefusedBeforeAnythingIsStored) {
  ServerProcess& server = StartServer();
  const Login ann = SignIn(server, "ann");
  ASSERT_EQ(Update(server, ann, "kept").status, 200);
  const std::vector<std::pair<const char*, std::string>> invalid = {
      {"a lone continuation byte", "ab\x80"},
      {"0xFF", "\xFF"},
      {"an overlong slash", "\xC0\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF"},
      {"a surrogate half", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"a sequence cut short", "x\xE2\x82"},
      {"a lead byte followed by ASCII", "\xC3("},
  };
  for (const auto& [what, bytes] : invalid) {
    const Answer save = Update(server, ann, "H4sI" + bytes);
    EXPECT_EQ(save.status, 400) << "per_data with " << what;
    EXPECT_EQ(save.body["head"]["code"], 400) << what;
    const Answer byName = Post(server, "/third", {{"openid", "new-by-name"}, {"user_name", bytes}});
    EXPECT_EQ(byName.status, 400) << "user_name with " << what;
    EXPECT_EQ(Post(server, "/third", {{"openid", bytes}}).status, 400) << "openid with " << what;
    EXPECT_EQ(Post(server, "/", {{"imei", "dev" + bytes}}).status, 400) << "imei with " << what;
  }
  // Every later read still works and holds the last good save.
  const Answer read = Read(server, ann);
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.body["data"]["per_data"], "kept");

  // No refused login made a user: the next new identity gets the next id.
  const Login next = SignIn(server, "after-the-refusals");
  EXPECT_EQ(Id(next.userId), Id(ann.userId) + 1);

  // Real UTF-8 of every length passes untouched, the highest code point included.
  const std::string text = "\xC3\xA9t\xC3\xA9 \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF";
  const Answer named = Post(server, "/third", {{"openid", text}, {"user_name", text}});
  ASSERT_EQ(named.status, 200);
  EXPECT_EQ(named.body["data"]["user"]["user_name"], text);
  ASSERT_EQ(Update(server, ann, text).status, 200);
  EXPECT_EQ(Read(server, ann).body["data"]["per_data"], text);

  // 503 is kept for the storage failing: here the database going away.
  if (postgres_) {
    postgres_.reset();
    const Answer down = Update(server, ann, "while the database is down");
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body["head"]["msg"], "storage unavailable");
  }
}

TEST_P(HostileClientTest, ALoginKeepsOnlyTheNewestSessionsOfItsUser) {
  ServerProcess& server = StartServer({"--max-sessions", "3"});
  const Login bob = SignIn(server, "bob");
  std::vector<Login> ann;
  for (int i = 0; i < 6; ++i) ann.push_back(SignIn(server, "ann"));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Read(server, ann[i]).status, i < 3 ? 401 : 200) << "session " << i;
  // Another user's session is not touched by ann's logins.
  EXPECT_EQ(Read(server, bob).status, 200);

  // The default keeps five.
  ServerProcess& defaults = StartServer();
  std::vector<Login> carl;
  for (int i = 0; i < 7; ++i) carl.push_back(SignIn(defaults, "carl"));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Read(defaults, carl[i]).status, i < 2 ? 401 : 200) << "session " << i;
}

TEST_P(HostileClientTest, RequestsWithTwoBodyLengthsAreRefused) {
  ServerProcess& server = StartServer();
  const Login ann = SignIn(server, "ann");
  ASSERT_EQ(Update(server, ann, "kept").status, 200);
  const std::string body = "user_id=" + ann.userId + "&per_data=smuggled&token=" + ann.token;
  struct Case {
    const char* what;
    std::string headers;
  };
  const std::vector<Case> cases = {
      {"the same length twice", Length(body.size()) + Length(body.size())},
      {"two different lengths", Length(body.size()) + Length(5)},
      {"a length and chunking", Length(body.size()) + "Transfer-Encoding: chunked\r\n"},
  };
  for (const Case& c : cases) {
    RawConnection connection;
    ASSERT_TRUE(connection.Open(server.port()));
    ASSERT_TRUE(connection.Send(FormRequest("/userupdate", body, c.headers)));
    const RawConnection::Reply reply = connection.ReadAnswer();
    EXPECT_EQ(reply.status, 400) << c.what;
    const nlohmann::json envelope = nlohmann::json::parse(reply.body, nullptr, false);
    EXPECT_EQ(envelope["head"]["code"], 400) << c.what;
    // The rest of the bytes is not taken for another request.
    EXPECT_TRUE(connection.ClosedByServer()) << c.what;
  }
  EXPECT_EQ(Read(server, ann).body["data"]["per_data"], "kept");
  // The same request with one length is taken.
  RawConnection connection;
  ASSERT_TRUE(connection.Open(server.port()));
  ASSERT_TRUE(connection.Send(FormRequest("/userupdate", body, Length(body.size()))));
  EXPECT_EQ(connection.ReadAnswer().status, 200);
  EXPECT_EQ(Read(server, ann).body["data"]["per_data"], "smuggled");
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileClientTest, ::testing::Values("sqlite", "postgresql"), EngineName);

// Limits held in the process, the same whatever the store.
class ServerLimitTest : public HostileClientTest {
 protected:
  // A login sent from `source`: its status and, for a refusal, its Retry-After.
  static std::pair<int, std::string> LoginFrom(const ServerProcess& server, const std::string& source,
                                               const std::string& path, const std::string& body) {
    RawConnection connection;
    if (!connection.Open(server.port(), source)) return {0, ""};
    if (!connection.Send(FormRequest(path, body, Length(body.size())))) return {0, ""};
    const RawConnection::Reply reply = connection.ReadAnswer();
    const size_t at = reply.head.find("Retry-After: ");
    const std::string retry = at == std::string::npos ? "" : reply.head.substr(at + 13, reply.head.find('\r', at) - at - 13);
    return {reply.status, retry};
  }
};

TEST_P(ServerLimitTest, LoginsFromOneAddressAreLimited) {
  ServerProcess& server = StartServer({"--login-burst", "3", "--login-rate", "1"});
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(LoginFrom(server, "127.0.3.1", "/third", "openid=burst-" + std::to_string(i)).first, 200) << i;
  // Past the burst both login paths are refused with the time to wait, and the number of the next
  // address is not counted against this one.
  for (const auto& [path, body] : {std::pair{"/third", "openid=refused"}, std::pair{"/", "imei=refused"}}) {
    const auto [status, retry] = LoginFrom(server, "127.0.3.1", path, body);
    EXPECT_EQ(status, 429) << path;
    ASSERT_FALSE(retry.empty()) << path;
    EXPECT_GT(std::stoi(retry), 0) << path;
    EXPECT_LE(std::stoi(retry), 60) << path;
  }
  const auto other = LoginFrom(server, "127.0.3.2", "/third", "openid=other");
  EXPECT_EQ(other.first, 200);
  // The refused logins made no user: the other address's new one is the fourth.
  const Login fourth = SignIn(server, "other");
  EXPECT_EQ(fourth.userId, "4");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ServerLimitTest, ::testing::Values("sqlite"), EngineName);

}  // namespace
