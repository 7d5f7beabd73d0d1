#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "content/ChildProcess.h"
#include "pack/ServedPack.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";

// Starts of the game binary on one data directory, each driven by a script, as one player's
// device over several days would see it.
class WholeFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-flow");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The dump lines of one start; the exit code must be 0.
  std::vector<Json> Start(const std::string& contentUrl, const Json& steps) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", script.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", contentUrl});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ScriptDumps(r.out);
  }

  static bool Shows(const Json& dump, const std::string& panel) {
    for (const auto& p : dump["panels"]) {
      if (p == panel) return true;
    }
    return false;
  }

  std::filesystem::path dir;
};

Json ToMenu() {
  return Json::array({{{"wait_ms", 2500}},
                      {{"press", "AcceptTouch"}, {"optional", true}},
                      {{"press", "StartBtnClick"}},
                      {{"wait_for", "MAIN"}},
                      {{"wait_ms", 600}},
                      // The day's gift was taken at the first start; a new day may have begun since.
                      {{"press", "CloseClick"}, {"optional", true}},
                      {{"wait_ms", 600}}});
}

Json Then(Json steps, const Json& more) {
  for (const auto& s : more) steps.push_back(s);
  return steps;
}

TEST_F(WholeFlowTest, ANewPlayerPlaysTheFirstSongThenAServerSongAndKeepsEverything) {
  ServedPack served(kPack);
  ASSERT_GT(served.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(served.port());

  // First start: straight from the title into the first level, its results, then home.
  const auto first = Start(url, Json::array({{{"wait_ms", 2500}},
                                            {{"press", "AcceptTouch"}, {"optional", true}},
                                            {{"press", "StartBtnClick"}},
                                            {{"autoplay", "perfect"}},
                                            {{"wait_for", "GAMEOVER"}, {"timeout_ms", 400000}},
                                            {{"wait_ms", 3500}},
                                            {{"dump", true}},
                                            // The first run of "Windfall" ends with the trial offer.
                                            {{"wait_ms", 300}},
                                            {{"press", "CancelClick"}},
                                            {{"wait_ms", 600}},
                                            {{"press", "CloseClick"}},
                                            {{"wait_for", "MAIN"}},
                                            {{"wait_for", "DAILY"}},
                                            {{"wait_ms", 1200}},
                                            {{"dump", true}},
                                            {{"press", "CancelClick"}},
                                            {{"wait_ms", 600}},
                                            {{"dump", true}}}));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(Shows(first[0], "TRIAL")) << first[0]["panels"];
  // The menu opens under the day's gift; its plain reward is taken.
  EXPECT_TRUE(Shows(first[1], "DAILY")) << first[1]["panels"];
  EXPECT_EQ(first[1]["coins"], first[0]["coins"]);
  EXPECT_EQ(first[2]["coins"].get<int>(), first[0]["coins"].get<int>() + 200);
  EXPECT_FALSE(Shows(first[2], "DAILY"));
  const Json& result = first[0]["result"];
  EXPECT_EQ(result["level_id"], 1001);
  EXPECT_TRUE(result["won"].get<bool>());
  EXPECT_EQ(first[0]["coins"], result["coins"]) << "the run's coins are granted";
  EXPECT_EQ(first[0]["stars"], result["stars"]) << "a normal level's stars count";
  EXPECT_TRUE(Shows(first[2], "MAIN"));
  EXPECT_TRUE(first[2]["level_id"].is_null());
  const int coins = first[2]["coins"];
  const int stars = first[2]["stars"];

  // Second start: the song list fetched at the first start is in use; find a server-only song.
  const auto second = Start(url, Then(ToMenu(), Json::array({{{"dump", true}}})));
  ASSERT_EQ(second.size(), 1u);
  int row = -1;
  int levelId = 0;
  std::string song;
  for (const auto& r : second[0]["rows"]) {
    if (!r["downloaded"].get<bool>()) {
      row = r["row"];
      levelId = r["level_id"];
      song = r["name"];
      break;
    }
  }
  ASSERT_GE(row, 0) << "the served list has songs that are not built in: " << second[0]["rows"].dump();

  // Third start: that song is downloaded, played and graded.
  const auto third = Start(url, Then(ToMenu(), Json::array({{{"press", "BtnPlayClick"}, {"row", row}},
                                                           {{"wait_for", "DOWNLOAD"}},
                                                           {{"dump", true}},
                                                           {{"autoplay", "perfect"}},
                                                           {{"wait_for", "GAMEOVER"}, {"timeout_ms", 400000}},
                                                           {{"wait_ms", 3500}},
                                                           {{"dump", true}}})));
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[1]["result"]["level_id"], levelId);
  EXPECT_TRUE(third[1]["result"]["won"].get<bool>());
  EXPECT_GT(third[1]["coins"].get<int>(), coins);

  // Fourth start: coins, stars, best scores and the downloaded song are all still there.
  const auto fourth = Start(url, Then(ToMenu(), Json::array({{{"dump", true}}})));
  ASSERT_EQ(fourth.size(), 1u);
  EXPECT_EQ(fourth[0]["coins"], third[1]["coins"]);
  EXPECT_GE(fourth[0]["stars"].get<int>(), stars);
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / (song + ".mp3"))) << "the downloaded music stays";
  bool found = false;
  for (const auto& r : fourth[0]["rows"]) {
    if (r["name"] != song) continue;
    found = true;
    // Three stars were stored for the normal level, so its row now offers the endless level.
    ASSERT_EQ(third[1]["result"]["stars"], 3);
    EXPECT_EQ(r["level_id"], 4000 + levelId % 1000) << r.dump();
  }
  EXPECT_TRUE(found);
}

TEST_F(WholeFlowTest, WithTheServerDownTheGameStartsAfterTwoSecondsOnTheBuiltInListsWithATip) {
  const auto dumps = Start("http://127.0.0.1:9", Json::array({{{"wait_ms", 1800}},
                                                              {{"dump", true}},
                                                              {{"wait_ms", 400}},
                                                              {{"dump", true}},
                                                              {{"press", "AcceptTouch"}, {"optional", true}},
                                                              {{"press", "StartBtnClick"}},
                                                              {{"wait_for", "DOWNLOAD"}},
                                                              {{"wait_ms", 2500}},
                                                              {{"dump", true}}}));
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[0]["scene"], "LoadScene");
  EXPECT_TRUE(Shows(dumps[0], "TIP")) << "the network tip";
  EXPECT_EQ(dumps[1]["scene"], "LoginScene");
  // The first play starts the first built-in level without the network.
  EXPECT_EQ(dumps[2]["level_id"], 1001);
  EXPECT_FALSE(Shows(dumps[2], "DOWNLOAD"));
}

TEST_F(WholeFlowTest, AServerThatNeverAnswersHoldsTheStartUpNoLongerThanFiveSeconds) {
  // Accepts connections and says nothing.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 64), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::atomic<bool> stop{false};
  std::vector<int> accepted;
  std::thread silent([&] {
    while (!stop) {
      const int c = ::accept(listener, nullptr, nullptr);
      if (c >= 0) accepted.push_back(c);
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const auto dumps = Start("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                           Json::array({{{"wait_ms", 4500}}, {{"dump", true}}, {{"wait_ms", 1000}}, {{"dump", true}}}));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  stop = true;
  ::shutdown(listener, SHUT_RDWR);
  ::close(listener);
  silent.join();
  for (int c : accepted) ::close(c);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0]["scene"], "LoadScene") << "the version step is waited on";
  EXPECT_EQ(dumps[1]["scene"], "LoginScene") << "but no longer than 5 s";
  // The clock kept to the wall clock while the screen waited on the network.
  EXPECT_GE(seconds, 4.0);
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
