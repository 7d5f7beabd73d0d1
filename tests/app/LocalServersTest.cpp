#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "content/ChildProcess.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

// A port nothing listens on right now (the kernel's pick for a socket closed at once).
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

bool Answers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return connected;
}

// Polls until every port is in the wanted state; a limit on a hang only.
bool AllBecome(const std::vector<int>& ports, bool answering, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (int p : ports) all = all && Answers(p) == answering;
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The players the game server stored: social id and the length of the save text.
std::vector<std::pair<std::string, int>> StoredPlayers(const std::filesystem::path& db) {
  std::vector<std::pair<std::string, int>> players;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    return players;
  }
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(handle, "SELECT identity, length(per_data) FROM users WHERE kind = 'openid'", -1, &query,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(query) == SQLITE_ROW) {
      players.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)), sqlite3_column_int(query, 1));
    }
  }
  sqlite3_finalize(query);
  sqlite3_close(handle);
  return players;
}

// The game started with --local-servers on, on three free loopback ports, against a fresh data
// folder: the built content pack's server, the promotion folder's server and the game server run
// beside it and are gone when it ends.
class LocalServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-local-servers");
    ports = {FreePort(), FreePort(), FreePort()};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<std::string> Command(const std::filesystem::path& script, bool headless) const {
    std::vector<std::string> argv{kGame, "--script", script.string(), "--data-dir", (dir / "data").string(),
                                  "--local-servers", "on",
                                  "--content-url", "http://127.0.0.1:" + std::to_string(ports[0]),
                                  "--server-url", "http://127.0.0.1:" + std::to_string(ports[1])};
    if (headless) argv.insert(argv.begin() + 1, "--headless");
    return argv;
  }
  std::vector<std::string> Environment() const {
    return {"TEMPOSIGHT_PROMO_URL=http://127.0.0.1:" + std::to_string(ports[2]) + "/",
            "TEMPOSIGHT_SOCIAL_ACCOUNT=5150,Tester"};
  }
  std::vector<Json> Start(const Json& steps) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps.dump();
    const ChildResult r = RunChild(Command(script, true), Environment());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ScriptDumps(r.out);
  }
  static int ServerOnlyRows(const Json& dump) {
    int count = 0;
    for (const auto& r : dump["rows"]) count += !r["downloaded"].get<bool>();
    return count;
  }

  std::filesystem::path dir;
  std::vector<int> ports;  // content, game server, promotion
};

TEST_F(LocalServersTest, ASignInAndTheServerSongsWorkThroughTheServersTheGameStartedAndNoneOutlivesIt) {
  ASSERT_TRUE(AllBecome(ports, false, std::chrono::seconds(1)));
  // First start of a new player: sign in on the title, the first song, then the menu.
  const auto first = Start(Json::array({{{"wait_ms", 2500}},
                                        {{"press", "AcceptTouch"}, {"optional", true}},
                                        {{"press", "FacebookTouch"}},
                                        {{"wait_ms", 2000}},
                                        {{"press", "StartBtnClick"}},
                                        {{"autoplay", "perfect"}},
                                        {{"wait_for", "GAMEOVER"}, {"timeout_ms", 400000}},
                                        {{"wait_ms", 3800}},
                                        {{"press", "CancelClick"}},
                                        {{"wait_ms", 600}},
                                        {{"press", "CloseClick"}},
                                        {{"wait_for", "MAIN"}},
                                        {{"dump", true}}}));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(AllBecome(ports, false, std::chrono::seconds(5))) << "a server outlived the game";
  // The sign-in reached the game server the game ran: the player and its save are stored there.
  const auto players = StoredPlayers(dir / "data" / "local-server" / "server.db");
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].first, "5150");
  EXPECT_GT(players[0].second, 0) << "no save text was uploaded";
  // The content server answered the start-up: the served song list is in the data folder.
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "GameData" / "SongList_v2.json"));

  // Second start: the served list is in use, with songs that are only on the server.
  const auto second = Start(Json::array({{{"wait_ms", 2500}},
                                         {{"press", "AcceptTouch"}, {"optional", true}},
                                         {{"press", "StartBtnClick"}},
                                         {{"wait_for", "MAIN"}},
                                         {{"wait_ms", 600}},
                                         {{"press", "CloseClick"}, {"optional", true}},
                                         {{"wait_ms", 600}},
                                         {{"dump", true}}}));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_GT(ServerOnlyRows(second[0]), 0) << second[0]["rows"].dump();
  EXPECT_GT(ServerOnlyRows(first[0]), 0) << "the list fetched at the first start is in that start's menu: "
                                        << first[0]["rows"].dump();
  EXPECT_TRUE(AllBecome(ports, false, std::chrono::seconds(5))) << "a server outlived the game";
}

TEST_F(LocalServersTest, AGameKilledOutrightTakesItsServersWithIt) {
  const auto script = dir / "script.json";
  std::ofstream(script) << Json::array({{{"wait_ms", 120000}}}).dump();
  // A window on the offscreen driver keeps to the wall clock, so the game is still running when
  // it is killed.
  const auto argv = Command(script, false);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto environment = Environment();
  const pid_t game = fork();
  if (game == 0) {
    for (const auto& e : environment) putenv(const_cast<char*>(e.c_str()));
    const int devNull = ::open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  ASSERT_GT(game, 0);
  const bool up = AllBecome(ports, true, std::chrono::seconds(60));
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  ASSERT_TRUE(up) << "the servers did not come up";
  EXPECT_TRUE(AllBecome(ports, false, std::chrono::seconds(20))) << "a server outlived the killed game";
}

}  // namespace
