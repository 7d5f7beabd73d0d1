#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/ServerProcess.h"
#include "server/ThrowAwayPostgres.h"

// Runs a test against real temposight-server processes on SQLite (a file in a folder of the test)
// or on a throw-away PostgreSQL cluster; GTEST_SKIP only when PostgreSQL cannot start here.
class ServerFixture : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "temposight-server-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    if (GetParam() == "postgresql") {
      postgres_ = std::make_unique<ThrowAwayPostgres>();
      // Skipping returns from SetUp and the test body does not run, but TearDown still does.
      if (!postgres_->Start()) GTEST_SKIP() << "PostgreSQL cannot start here: " << postgres_->why();
    }
  }
  void TearDown() override {
    // Servers go first, while their database still exists; then the cluster stops, and the folder
    // is removed last.
    servers_.clear();
    postgres_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  // The database argument of this run: the same file or cluster for every server started.
  std::string Database() const { return postgres_ ? postgres_->Url() : (folder_ / "data" / "server.db").string(); }

  ServerProcess& StartServer(const std::vector<std::string>& extra = {}) {
    // Held by pointer so that references returned earlier stay valid when the vector grows.
    servers_.push_back(std::make_unique<ServerProcess>());
    ServerProcess& server = *servers_.back();
    // ASSERT cannot be used in a function that returns a value, so a failed start is recorded and
    // the test goes on.
    EXPECT_TRUE(server.Start(Database(), extra)) << server.error();
    return server;
  }

  struct Answer {
    int status = 0;  // 0: no answer
    nlohmann::json body;
  };
  static Answer From(const httplib::Result& result) {
    Answer answer;
    if (!result) return answer;
    answer.status = result->status;
    answer.body = nlohmann::json::parse(result->body, nullptr, false);
    return answer;
  }
  // The server may play a replay again before it answers, which under the sanitizers on a small
  // busy machine takes well past the client's default five seconds: the wait only guards a hang.
  static httplib::Client Client(const ServerProcess& server) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(300, 0);
    return client;
  }
  static Answer Post(const ServerProcess& server, const std::string& path, const httplib::Params& form,
                     const httplib::Headers& headers = {}) {
    httplib::Client client = Client(server);
    return From(client.Post(path.c_str(), headers, form));
  }
  static Answer Get(const ServerProcess& server, const std::string& pathAndQuery, const httplib::Headers& headers = {}) {
    httplib::Client client = Client(server);
    return From(client.Get(pathAndQuery.c_str(), headers));
  }
  static httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  struct Login {
    std::string userId;
    std::string token;
  };
  static Login SignIn(const ServerProcess& server, const std::string& openid, const std::string& name = "P") {
    const Answer answer = Post(server, "/third", {{"openid", openid}, {"user_name", name}});
    EXPECT_EQ(answer.status, 200);
    if (answer.status != 200) return {};
    return {answer.body["data"]["user"]["user_id"].get<std::string>(), answer.body["data"]["token"].get<std::string>()};
  }
  static Answer Update(const ServerProcess& server, const Login& login, const std::string& perData) {
    // Sends the same token in the form field and in the header; the server refuses the update if
    // they differ.
    return Post(server, "/userupdate", {{"user_id", login.userId}, {"per_data", perData}, {"token", login.token}},
                Bearer(login.token));
  }
  static Answer Read(const ServerProcess& server, const Login& login) {
    return Get(server, "/user/msg?user_id=" + login.userId + "&aim_user_id=" + login.userId, Bearer(login.token));
  }

  std::filesystem::path folder_;
  std::unique_ptr<ThrowAwayPostgres> postgres_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
};

// Becomes the suffix of the test name, where GoogleTest accepts only letters, digits and
// underscores.
inline std::string EngineName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
