/*
 * Drives the HTTP client against a loopback server and checks both what its callbacks deliver and
 * what goes over the wire. A test starts a request, steps engine frames until its Outcome has been
 * called, then compares that Outcome with the server's record. The client is a shared instance, so
 * the fixture points it at its own server's URL for each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "content/ContentFixture.h"
#include "engine/io/Log.h"
#include "player/FakeGameServer.h"
#include "player/HttpSever.h"

namespace {

using namespace std::chrono_literals;

// What a callback delivered. The count tells no answer yet (0) from a failed one (1 with ok
// false), and shows a repeated callback.
struct Outcome {
  int calls = 0;
  bool ok = false;
  std::string text;
};

class HttpSeverTest : public ContentFixture {
 protected:
  HttpSeverTest() {
    http = HttpSever::Instance();
    http->httpUrl = server.Url();
  }
  // The callback keeps a reference, so the Outcome must outlive any callback still to come.
  static HttpSever::Action Into(Outcome& outcome) {
    return [&outcome](bool ok, const std::string& text) {
      ++outcome.calls;
      outcome.ok = ok;
      outcome.text = text;
    };
  }
  // Steps frames for about `seconds` of real time, for the network thread.
  void StepFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      engine().Frame(0.016);
      std::this_thread::sleep_for(1ms);
    }
  }
  // Gives up after 3000 frames with at least 1 ms between them, so an answer that never comes
  // fails the test after some seconds instead of hanging it.
  bool StepUntil(const Outcome& outcome) {
    for (int i = 0; i < 3000 && outcome.calls == 0; ++i) {
      engine().Frame(0.016);
      std::this_thread::sleep_for(1ms);
    }
    return outcome.calls > 0;
  }
  // Answers every "/user/msg" with this status and body.
  void AnswerWith(int status, std::string body, std::chrono::milliseconds stall = 0ms) {
    // The lambda copies its values because it runs later, on a server thread, when this method has
    // returned. Returning false leaves the other paths to the server's usual answers.
    server.SetOverride([status, body, stall](const httplib::Request& req, httplib::Response& res) {
      if (req.path != "/user/msg") return false;
      std::this_thread::sleep_for(stall);
      res.status = status;
      res.set_content(body, "application/json");
      return true;
    });
  }

  FakeGameServer server;
  HttpSever* http = nullptr;
};

TEST_F(HttpSeverTest, EveryAnswerGivesExactlyOneCallbackAndOnlyCode200Succeeds) {
  // bodyHandedOver is separate from ok: an unusable body under HTTP 200 still reaches the
  // callback, while an HTTP error gives empty text whatever its body says.
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool ok;
    bool bodyHandedOver;
  };
  // Success needs HTTP 200 and a head code equal to 200, as a number or as text. Code 200.5 must
  // fail, so cutting it down to an integer would be wrong, and HTTP 500 fails although its
  // envelope says 200.
  const std::vector<Case> cases = {
      {"number 200", 200, R"({"head":{"code":200},"data":{"per_data":""}})", true, true},
      {"text 200", 200, R"({"head":{"code":"200"}})", true, true},
      {"code 201", 200, R"({"head":{"code":201}})", false, true},
      {"code 200.5", 200, R"({"head":{"code":200.5}})", false, true},
      {"not JSON", 200, "<html>proxy error</html>", false, true},
      {"no head", 200, R"({"data":{"per_data":""}})", false, true},
      {"head without code", 200, R"({"head":{"msg":"x"}})", false, true},
      {"an array", 200, R"([{"head":{"code":200}}])", false, true},
      {"empty body", 200, "", false, true},
      {"HTTP 500 with an envelope", 500, R"({"head":{"code":200}})", false, false},
      {"HTTP 401", 401, R"({"head":{"code":401}})", false, false},
  };
  for (const Case& c : cases) {
    AnswerWith(c.status, c.body);
    Outcome outcome;
    http->GetUserInfo("42", Into(outcome));
    ASSERT_TRUE(StepUntil(outcome)) << c.what;
    // Further frames after the first answer give a second, unwanted callback time to show up.
    StepFor(50ms);
    EXPECT_EQ(outcome.calls, 1) << c.what;
    EXPECT_EQ(outcome.ok, c.ok) << c.what;
    EXPECT_EQ(outcome.text, c.bodyHandedOver ? c.body : "") << c.what;
  }
}

TEST_F(HttpSeverTest, TransportFailuresAndTimeOutsGiveFalseAndNoText) {
  // The client stops waiting at 300 ms and the server answers at 800 ms, so the good body must not
  // come through.
  http->timeout = 300ms;
  AnswerWith(200, R"({"head":{"code":200}})", 800ms);
  Outcome stalled;
  http->GetUserInfo("42", Into(stalled));
  ASSERT_TRUE(StepUntil(stalled));
  EXPECT_FALSE(stalled.ok);
  EXPECT_EQ(stalled.text, "");

  // Nothing listens there any more.
  http->httpUrl = "http://127.0.0.1:1";
  Outcome refused;
  http->UpdateUserInfo("42", "save", Into(refused));
  ASSERT_TRUE(StepUntil(refused));
  StepFor(50ms);
  EXPECT_EQ(refused.calls, 1);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "");
}

TEST_F(HttpSeverTest, RequestsCarryTheirFieldsAndEncodedIds) {
  Outcome a, b, c, d;
  http->GetUserInfo("42", Into(a));
  // Sent raw, the & in this id would start a new query field. The space must go as %20 and é as
  // its two UTF-8 bytes, %C3%A9.
  http->GetUserInfo("a b&c=d/é", Into(b));
  http->UpdateUserInfo("42", "H4sI+/==", Into(c));
  http->QuickLogin("device-1", "Ann & Bob", Into(d));
  ASSERT_TRUE(StepUntil(a) && StepUntil(b) && StepUntil(c) && StepUntil(d));
  std::vector<std::string> targets;
  // The checks search this list, so they do not depend on the order in which the requests arrive.
  for (const auto& seen : server.seen()) targets.push_back(seen.method + " " + seen.target);
  EXPECT_NE(std::find(targets.begin(), targets.end(), "GET /user/msg?user_id=42&aim_user_id=42"), targets.end());
  EXPECT_NE(std::find(targets.begin(), targets.end(),
                      "GET /user/msg?user_id=a%20b%26c%3Dd%2F%C3%A9&aim_user_id=a%20b%26c%3Dd%2F%C3%A9"),
            targets.end());
  // The server has already decoded these fields. In a form body a raw + decodes to a space, so the
  // save text comes back whole only if the client escaped it.
  for (const auto& seen : server.seen()) {
    if (seen.path == "/userupdate") {
      EXPECT_EQ(seen.params.find("per_data")->second, "H4sI+/==");
      EXPECT_EQ(seen.params.find("user_id")->second, "42");
    }
    if (seen.path == "/") EXPECT_EQ(seen.params.find("user_name")->second, "Ann & Bob");
  }
}

TEST_F(HttpSeverTest, AnEmptyIdentifyingArgumentSendsNothingAndNeverCallsBack) {
  // The four calls share one Outcome, so a single callback from any of them would raise the count
  // above 0. The 200 ms of frames give a wrongly sent request time to arrive.
  Outcome outcome;
  http->QuickLogin("", "n", Into(outcome));
  http->ThridLogin("", "n", Into(outcome));
  http->GetUserInfo("", Into(outcome));
  http->UpdateUserInfo("", "save", Into(outcome));
  StepFor(200ms);
  EXPECT_EQ(outcome.calls, 0);
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(HttpSeverTest, TheLoginsTokenGoesWithLaterRequestsAndNeverIntoTheLog) {
  engine::Log::ToFile(dataDir());
  Outcome before;
  http->GetUserInfo("42", Into(before));
  ASSERT_TRUE(StepUntil(before));
  EXPECT_FALSE(http->HasSessionToken());

  Outcome login;
  http->ThridLogin("social-1", "Ann", Into(login));
  ASSERT_TRUE(StepUntil(login));
  ASSERT_TRUE(login.ok);
  EXPECT_TRUE(http->HasSessionToken());
  Outcome read, update;
  http->GetUserInfo("42", Into(read));
  http->UpdateUserInfo("42", "save", Into(update));
  ASSERT_TRUE(StepUntil(read) && StepUntil(update));
  // A failing request logs its URL: the token must not be in it.
  http->httpUrl = "http://127.0.0.1:1";
  Outcome failed;
  http->GetUserInfo("42", Into(failed));
  ASSERT_TRUE(StepUntil(failed));

  const std::string bearer = std::string("Bearer ") + FakeGameServer::kToken;
  const std::vector<FakeGameServer::Seen> requests = server.seen();
  // Each stage was awaited before the next, so request 0 is the read before the login and the rest
  // are the login and what followed. The refused read never reaches this server and is not in the
  // list.
  for (size_t i = 0; i < requests.size(); ++i) {
    const FakeGameServer::Seen& seen = requests[i];
    const bool afterLogin = i > 0;
    if (seen.path == "/user/msg") {
      EXPECT_EQ(seen.authorization, afterLogin ? bearer : "") << seen.target;
      EXPECT_EQ(seen.target.find(FakeGameServer::kToken), std::string::npos);
    }
    // An update carries the token twice, as a header and as a form field; a read carries it in the
    // header alone, out of the URL.
    if (seen.path == "/userupdate") {
      EXPECT_EQ(seen.authorization, bearer);
      ASSERT_EQ(seen.params.count("token"), 1u);
      EXPECT_EQ(seen.params.find("token")->second, FakeGameServer::kToken);
    }
    if (seen.path == "/third") EXPECT_EQ(seen.authorization, "");
  }
  // Buffered lines must be in the file before it is read. Finding the failed URL shows that the
  // request was logged, which gives the search for the token its meaning.
  engine::Log::Flush();
  std::ifstream in(dataDir() / "temposight.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("127.0.0.1:1/user/msg"), std::string::npos);
  EXPECT_EQ(log.str().find(FakeGameServer::kToken), std::string::npos);
}

TEST_F(HttpSeverTest, ALoginWithoutATokenLeavesNoneToSend) {
  // This login leaves a token held. The second one succeeds without bringing any and must drop it,
  // otherwise the update would go out with the earlier login's token.
  Outcome first;
  http->ThridLogin("social-1", "Ann", Into(first));
  ASSERT_TRUE(StepUntil(first));
  ASSERT_TRUE(http->HasSessionToken());
  // A server that knows nothing of tokens.
  server.SetOverride([](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/third") return false;
    res.set_content(R"({"head":{"code":200},"data":{"user":{"user_id":"42"}}})", "application/json");
    return true;
  });
  Outcome second, update;
  http->ThridLogin("social-1", "Ann", Into(second));
  ASSERT_TRUE(StepUntil(second));
  EXPECT_TRUE(second.ok);
  EXPECT_FALSE(http->HasSessionToken());
  http->UpdateUserInfo("42", "save", Into(update));
  ASSERT_TRUE(StepUntil(update));
  // The update is last because the requests were awaited one by one. Its token field is left out
  // altogether, not sent empty.
  const FakeGameServer::Seen last = server.seen().back();
  EXPECT_EQ(last.path, "/userupdate");
  EXPECT_EQ(last.authorization, "");
  EXPECT_EQ(last.params.count("token"), 0u);
}

}  // namespace
