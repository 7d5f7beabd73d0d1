#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "pack/ServedPack.h"
#include "player/PlayerLocalData.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";

// Online battles played by the game binary against the built content pack on a loopback server,
// from a profile that has just reached the stars the battle asks for.
class BattleFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-battle");
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetPlayerStar(30);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<Json> Start(const Json& steps) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", script.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", url, "--seed", "7"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ScriptDumps(r.out);
  }

  static Json Steps(std::initializer_list<Json> parts) {
    Json steps = Json::array({{{"wait_ms", 2500}},
                              {{"press", "AcceptTouch"}, {"optional", true}},
                              {{"press", "StartBtnClick"}},
                              {{"wait_for", "MAIN"}},
                              {{"wait_ms", 600}},
                              // The day's gift over the menu of the day's first start.
                              {{"press", "CloseClick"}, {"in", "DailyPanel"}, {"optional", true}},
                              {{"wait_ms", 600}}});
    for (const Json& part : parts) {
      for (const Json& step : part) steps.push_back(step);
    }
    return steps;
  }

  // Menu dump, the battle button, the match screen, then the run with the given player.
  static Json IntoBattle(const std::string& player) {
    return Json::array({{{"dump", true}},
                        {{"press", "BattleBtnClick"}},
                        {{"wait_for", "MATCH"}},
                        {{"dump", true}},
                        {{"wait_for", "DOWNLOAD"}, {"timeout_ms", 20000}},
                        {{"autoplay", player}}});
  }

  static const Json& Local(const Json& players) {
    for (const Json& p : players) {
      if (p["id"] == "8888") return p;
    }
    static const Json none;
    return none;
  }

  // The players are in the order shown: scores never rise down the list.
  static void ExpectInScoreOrder(const Json& players) {
    for (size_t i = 1; i < players.size(); ++i) {
      EXPECT_GE(players[i - 1]["score"].get<int>(), players[i]["score"].get<int>()) << players;
    }
  }

  std::filesystem::path dir;
  std::string url;
};

TEST_F(BattleFlowTest, AWholeBattleGivesPlacesAndCoinsAndARematchKeepsTheOpponentsThatAsked) {
  ServedPack served(kPack);
  ASSERT_GT(served.port(), 0);
  url = "http://127.0.0.1:" + std::to_string(served.port());
  const auto dumps = Start(Steps({IntoBattle("perfect"),
                                  Json::array({{{"wait_ms", 25000}},
                                               {{"dump", true}},
                                               {{"wait_for", "BATTLEEND"}, {"timeout_ms", 400000}},
                                               {{"wait_ms", 300}},
                                               {{"dump", true}},
                                               {{"press", "AgainClick"}},
                                               {{"dump", true}},
                                               {{"wait_for", "MATCH"}, {"timeout_ms", 10000}},
                                               {{"dump", true}},
                                               {{"wait_for", "BATTLEEND"}, {"timeout_ms", 400000}},
                                               {{"dump", true}},
                                               {{"wait_ms", 600}},
                                               {{"press", "CloseClick"}},
                                               {{"wait_for", "MAIN"}},
                                               {{"wait_ms", 300}},
                                               {{"dump", true}}})}));
  ASSERT_EQ(dumps.size(), 8u);
  const Json& menu = dumps[0];
  const Json& match = dumps[1];
  const Json& live = dumps[2];
  const Json& end = dumps[3];
  const Json& asked = dumps[4];
  const Json& rematch = dumps[5];

  // The match: the player and three opponents, no places yet.
  const Json& players = match["battle"]["players"];
  ASSERT_EQ(players.size(), 4u) << match["battle"];
  EXPECT_EQ(players[0]["id"], "8888");
  EXPECT_EQ(players[0]["name"], "You");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(players[i]["id"], std::to_string(i));
    EXPECT_FALSE(players[i]["name"].get<std::string>().empty());
    const int wins = players[i]["win_rate"];
    EXPECT_TRUE(wins >= 1 && wins <= 99) << players[i];
  }
  for (const Json& p : players) EXPECT_TRUE(p["place"].is_null()) << p;

  // The live board during the run: the run's own score on the player's row, rows in score order.
  const Json& board = live["battle"]["players"];
  ASSERT_EQ(board.size(), 4u);
  EXPECT_NE(live["level_id"], nullptr);
  ExpectInScoreOrder(board);
  EXPECT_GT(Local(board)["score"].get<int>(), 0) << board;
  EXPECT_FALSE(Local(board)["out"].get<bool>());

  // The end screen: a run without a lost heart is settled at once, places 1 to 4 in order.
  const Json& result = end["result"];
  ASSERT_TRUE(result.is_object()) << end;
  EXPECT_EQ(result["difficulty"], "online");
  EXPECT_TRUE(result["won"].get<bool>());
  const Json& final = end["battle"]["players"];
  ASSERT_EQ(final.size(), 4u);
  ExpectInScoreOrder(final);
  for (size_t i = 0; i < final.size(); ++i) {
    EXPECT_EQ(final[i]["place"], static_cast<int>(i) + 1) << final;
    if (final[i]["id"] != "8888") EXPECT_LE(final[i]["score"].get<int>(), result["total_score"].get<int>()) << final[i];
  }
  EXPECT_EQ(Local(final)["score"], result["score"]);
  const int place = Local(final)["place"];
  const int bonus = place == 1 ? 50 : place == 2 ? 25 : 0;
  EXPECT_EQ(end["coins"].get<int>() - menu["coins"].get<int>(), result["coins"].get<int>() + bonus)
      << "the run's coins and the place's";

  // The rematch: asked by the player; after the countdown the opponents that asked stay.
  EXPECT_TRUE(Local(asked["battle"]["players"])["again"].get<bool>());
  const Json& next = rematch["battle"]["players"];
  ASSERT_EQ(next.size(), 4u);
  std::map<std::string, Json> before;
  for (const Json& p : asked["battle"]["players"]) before[p["id"].get<std::string>()] = p;
  for (const Json& p : next) {
    const Json& was = before.at(p["id"].get<std::string>());
    if (p["id"] == "8888") {
      EXPECT_EQ(p["win_rate"].get<int>(), was["win_rate"].get<int>() + (bonus > 0 ? 1 : 0)) << "wins are counted";
      continue;
    }
    if (was["again"].get<bool>()) {
      EXPECT_EQ(p["name"], was["name"]) << "an opponent that asked stays";
      EXPECT_EQ(p["win_rate"], was["win_rate"]);
    }
    EXPECT_EQ(p["score"], 0);
    EXPECT_FALSE(p["out"].get<bool>());
    EXPECT_TRUE(p["place"].is_null());
  }
  // The rematch is played through to its own end screen, with the same four players.
  const Json& second = dumps[6];
  EXPECT_EQ(second["result"]["difficulty"], "online");
  std::set<std::string> names, again;
  for (const Json& p : next) names.insert(p["name"].get<std::string>());
  for (const Json& p : second["battle"]["players"]) again.insert(p["name"].get<std::string>());
  EXPECT_EQ(names, again);
  // Closing the end screen goes home: the menu, no run set up.
  const Json& home = dumps[7]["panels"];
  EXPECT_NE(std::find(home.begin(), home.end(), "MAIN"), home.end()) << home;
  EXPECT_EQ(std::find(home.begin(), home.end(), "BATTLEEND"), home.end()) << home;
  EXPECT_TRUE(dumps[7]["level_id"].is_null());
}

// A player who never touches the screen loses its hearts: out on the board from the first one,
// the run lost at the last. The end screen then scores the opponents still in every 1.5 s until
// none is left, and only then gives places.
TEST_F(BattleFlowTest, APlayerWhoLostAHeartIsOutAndTheOthersScoreOnUntilAllAreOut) {
  ServedPack served(kPack);
  ASSERT_GT(served.port(), 0);
  url = "http://127.0.0.1:" + std::to_string(served.port());
  Json watch = Json::array({{{"wait_for", "BATTLEEND"}, {"timeout_ms", 400000}}, {{"dump", true}}});
  for (int i = 0; i < 80; ++i) {
    watch.push_back({{"wait_ms", 1600}});
    watch.push_back({{"dump", true}});
  }
  const auto dumps = Start(Steps({IntoBattle("off"), watch}));
  ASSERT_EQ(dumps.size(), 83u);
  const Json& result = dumps[2]["result"];
  ASSERT_TRUE(result.is_object());
  const int total = result["total_score"];
  const Json& first = dumps[2]["battle"]["players"];
  ASSERT_EQ(first.size(), 4u);
  EXPECT_FALSE(result["won"].get<bool>());
  EXPECT_TRUE(Local(first)["out"].get<bool>()) << result;

  std::map<std::string, int> last;
  for (const Json& p : first) last[p["id"].get<std::string>()] = p["score"].get<int>();
  bool anyInAtFirst = false;
  for (const Json& p : first) anyInAtFirst |= p["id"] != "8888" && !p["out"].get<bool>();
  int gains = 0;
  for (size_t d = 2; d < dumps.size(); ++d) {
    const Json& players = dumps[d]["battle"]["players"];
    ASSERT_EQ(players.size(), 4u);
    bool allOut = true;
    for (const Json& p : players) {
      const std::string id = p["id"];
      const int score = p["score"];
      if (id == "8888") continue;
      EXPECT_LE(score, total) << "no opponent passes the level's total";
      EXPECT_GE(score, last[id]) << "scores only grow";
      EXPECT_EQ((score - last[id]) % 10, 0);
      gains += score > last[id] ? 1 : 0;
      last[id] = score;
      allOut &= p["out"].get<bool>();
    }
    // Places come with the end of the race, not before.
    for (const Json& p : players) EXPECT_EQ(p["place"].is_null(), !allOut) << players;
  }
  const Json& final = dumps.back()["battle"]["players"];
  for (size_t i = 0; i < final.size(); ++i) {
    EXPECT_TRUE(final[i]["out"].get<bool>()) << final;
    EXPECT_EQ(final[i]["place"], static_cast<int>(i) + 1);
  }
  ExpectInScoreOrder(final);
  // Nobody was hit, so only an opponent drawn out at the start (3%) is out when the screen opens.
  EXPECT_TRUE(anyInAtFirst) << first;
  EXPECT_GT(gains, 0) << "the opponents still in scored on";
}

}  // namespace
