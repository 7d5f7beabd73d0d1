#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "engine/net/LoopbackRelay.h"
#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "pack/ServedPack.h"
#include "player/PlayerLocalData.h"
#include "server/ServerProcess.h"

namespace {

using Json = nlohmann::json;
using script::Dump;
using script::Press;
using script::PressIn;
using script::Wait;
using script::WaitFor;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";

// Live battles of people: headless game processes in scripted sessions, each its own player
// (its own social account, profile and data folder), against one real game server with its match
// service on the loopback and the built content pack.
class LiveBattleFlowTest : public ::testing::Test {
 protected:
  struct Player {
    std::string name;
    std::filesystem::path data;
  };

  void SetUp() override {
    dir = FreshSessionDir("temposight-live-battle");
    served = std::make_unique<ServedPack>(kPack);
    ASSERT_GT(served->port(), 0);
  }
  void TearDown() override {
    server.Stop();
    served.reset();
    std::filesystem::remove_all(dir);
  }

  // The server with its match service; every seat waits for a person up to a minute, so that the
  // players' processes meet however slowly they start.
  void StartServer(const std::string& findingMs = "60000") {
    ASSERT_TRUE(server.Start((dir / "server.db").string(),
                             {"--match-port", "0", "--match-seed", "11", "--match-finding-ms", findingMs}))
        << server.error();
    const std::string& line = server.firstLine();
    const size_t at = line.find("ws://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << line;
    matchUrl = line.substr(at, line.find_first_of(" \n", at) - at);
    while (!matchUrl.empty() && (matchUrl.back() == '\n' || matchUrl.back() == '\r')) matchUrl.pop_back();
  }

  // A returning player who has the stars the battle asks for.
  Player MakePlayer(const std::string& name) {
    Player p{name, dir / name};
    std::filesystem::create_directories(p.data);
    engine::Engine profile(engine::EngineConfig{p.data, 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetPlayerStar(30);
    return p;
  }

  std::vector<Json> Session(const Player& p, int socialId, const std::string& matchAt, const Json& steps) {
    const auto file = dir / (p.name + ".json");
    std::ofstream(file) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", file.string(), "--data-dir", p.data.string(),
                                    "--content-url", "http://127.0.0.1:" + std::to_string(served->port()),
                                    "--server-url", server.Url(), "--match-url", matchAt, "--seed",
                                    std::to_string(socialId)},
                                   {"TEMPOSIGHT_SOCIAL_ACCOUNT=" + std::to_string(socialId) + "," + p.name});
    EXPECT_EQ(r.exitCode, 0) << p.name << ": " << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    return ScriptDumps(r.out);
  }

  // Signed in on the title (the session token the match service asks for), then to the menu.
  static Json SignedInToMenu() {
    return Json::array({Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("FacebookTouch"), Wait(500),
                        {{"wait_for_sync", true}, {"timeout_ms", 60000}}, Press("StartBtnClick"), WaitFor("MAIN"),
                        Wait(600), {{"press", "CloseClick"}, {"in", "DailyPanel"}, {"optional", true}}, Wait(600)});
  }
  static Json WaitForRun() { return {{"wait_for", "DOWNLOAD"}, {"timeout_ms", 120000}}; }
  static Json WaitForEnd() { return {{"wait_for", "BATTLEEND"}, {"timeout_ms", 600000}}; }
  static Json WaitForPlaces() { return {{"wait_for_battle", "settled"}, {"timeout_ms", 120000}}; }

  // The end screen's rows as every player sees them: the player's own row under its own name.
  static std::vector<std::string> Rows(const Json& dump, const std::string& self) {
    std::vector<std::string> rows;
    for (const Json& p : dump["battle"]["players"]) {
      const std::string name = p["id"] == "8888" ? self : p["name"].get<std::string>();
      rows.push_back(name + " " + std::to_string(p["score"].get<int>()) + " place " + p["place"].dump() +
                     (p["real"].get<bool>() ? " person" : " simulated"));
    }
    return rows;
  }
  static const Json& Own(const Json& dump) {
    for (const Json& p : dump["battle"]["players"]) {
      if (p["id"] == "8888") return p;
    }
    static const Json none;
    return none;
  }

  std::filesystem::path dir;
  std::unique_ptr<ServedPack> served;
  ServerProcess server;
  std::string matchUrl;
};

TEST_F(LiveBattleFlowTest, FourPeopleMeetSeeOneStandingAndPlayARematch) {
  StartServer();
  const std::vector<std::string> names{"Ann", "Bob", "Cid", "Dee"};
  const std::vector<std::string> skills{"perfect", "good", "good", "sloppy"};
  std::vector<Player> players;
  for (const std::string& n : names) players.push_back(MakePlayer(n));
  // The match, its end screen once the server gave places, the rematch everyone asked for.
  const auto steps = [](const std::string& skill) {
    return script::Steps({SignedInToMenu(),
                          Json::array({Press("BattleBtnClick"), WaitFor("MATCH"), WaitForRun(), Dump(),
                                       {{"autoplay", skill}}, WaitForEnd(), WaitForPlaces(), Wait(200), Dump(),
                                       Press("AgainClick"), {{"wait_for", "MATCH"}, {"timeout_ms", 60000}},
                                       WaitForRun(), Dump()})});
  };
  std::vector<std::future<std::vector<Json>>> running;
  for (size_t i = 0; i < players.size(); ++i) {
    running.push_back(std::async(std::launch::async, [this, &players, &skills, steps, i] {
      return Session(players[i], 7101 + static_cast<int>(i), matchUrl, steps(skills[i]));
    }));
  }
  std::vector<std::vector<Json>> dumps;
  for (auto& r : running) dumps.push_back(r.get());
  for (size_t i = 0; i < dumps.size(); ++i) ASSERT_EQ(dumps[i].size(), 3u) << names[i];

  // Matched together, and again for the rematch: each sees the three others by name, all people.
  const std::set<std::string> everyone(names.begin(), names.end());
  for (size_t i = 0; i < dumps.size(); ++i) {
    for (size_t at : {size_t{0}, size_t{2}}) {
      std::set<std::string> seen{names[i]};
      for (const Json& p : dumps[i][at]["battle"]["players"]) {
        EXPECT_TRUE(p["real"].get<bool>()) << names[i] << ": " << p;
        if (p["id"] == "8888") EXPECT_EQ(p["score"], 0) << "a match starts from nothing";
        if (p["id"] != "8888") seen.insert(p["name"].get<std::string>());
      }
      EXPECT_EQ(seen, everyone) << names[i] << " at dump " << at;
    }
    EXPECT_EQ(dumps[i][1]["result"]["level_id"], dumps[0][1]["result"]["level_id"]) << "one song for all";
    EXPECT_EQ(dumps[i][1]["result"]["difficulty"], "online");
  }
  // The same rows in the same order, the same scores and places on every end screen.
  const std::vector<std::string> first = Rows(dumps[0][1], names[0]);
  ASSERT_EQ(first.size(), 4u);
  for (size_t i = 1; i < dumps.size(); ++i) EXPECT_EQ(Rows(dumps[i][1], names[i]), first) << names[i];
  std::set<int> places;
  for (size_t i = 0; i < dumps.size(); ++i) {
    const Json& end = dumps[i][1];
    const Json& shown = end["battle"]["players"];
    for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k]["place"], static_cast<int>(k) + 1) << shown;
    EXPECT_EQ(Own(end)["score"], end["result"]["score"]) << names[i] << ": the server took the run's own score";
    // The coins: the run's own and those of the server's place, once; the rematch adds none.
    const int place = Own(end)["place"];
    places.insert(place);
    const int bonus = place == 1 ? 50 : place == 2 ? 25 : 0;
    EXPECT_EQ(end["coins"].get<int>() - dumps[i][0]["coins"].get<int>(), end["result"]["coins"].get<int>() + bonus)
        << names[i];
    EXPECT_EQ(dumps[i][2]["coins"], end["coins"]) << names[i];
  }
  EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4})) << "each player has a place of their own";
  EXPECT_EQ(Own(dumps[0][1])["place"], 1) << "the perfect run wins";
  EXPECT_EQ(Own(dumps[0][1])["score"], dumps[0][1]["result"]["total_score"]);
}

// The link of a player alone with three simulated players is cut right after the standing has
// come: the game connects again, the server gives it its seat back (the rematch it then asks for
// is played) and the standing sent again credits nothing more.
TEST_F(LiveBattleFlowTest, ALinkCutAfterTheStandingComesBackToItsSeatAndCreditsTheCoinsOnce) {
  StartServer("0");
  const size_t colon = matchUrl.rfind(':');
  LoopbackRelay relay(std::stoi(matchUrl.substr(colon + 1)));
  ASSERT_GT(relay.port(), 0);
  relay.CutOnceAfter("\"type\":\"result\"");
  const Player ann = MakePlayer("Ann");
  const auto dumps = Session(
      ann, 7301, "ws://127.0.0.1:" + std::to_string(relay.port()) + "/match",
      script::Steps({SignedInToMenu(),
                     Json::array({Press("BattleBtnClick"), WaitFor("MATCH"), WaitForRun(), Dump(),
                                  {{"autoplay", "perfect"}}, WaitForEnd(), WaitForPlaces(), Wait(2000), Dump(),
                                  Press("AgainClick"), {{"wait_for", "MATCH"}, {"timeout_ms", 60000}}, WaitForRun(),
                                  Dump()})}));
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_TRUE(relay.cutDone());
  EXPECT_GE(relay.accepted(), 2) << "the game connected again";
  for (const Json& at : {dumps[0], dumps[2]}) {
    const Json& shown = at["battle"]["players"];
    ASSERT_EQ(shown.size(), 4u) << at["battle"];
    int people = 0;
    for (const Json& p : shown) people += p["real"].get<bool>() ? 1 : 0;
    EXPECT_EQ(people, 1) << "the player and the server's three simulated players: " << shown;
    EXPECT_TRUE(Own(at)["real"].get<bool>());
  }
  const Json& end = dumps[1];
  const int place = Own(end)["place"];
  const int bonus = place == 1 ? 50 : place == 2 ? 25 : 0;
  EXPECT_EQ(end["coins"].get<int>() - dumps[0]["coins"].get<int>(), end["result"]["coins"].get<int>() + bonus)
      << "the place's coins once";
  EXPECT_EQ(dumps[2]["coins"], end["coins"]) << "the rematch of the seat kept";
}

// The match service's address answers nothing: the battle is the one of the device, with its
// simulated players, and a tip says why.
TEST_F(LiveBattleFlowTest, AnUnreachableMatchServiceLeavesTheBattleOfSimulatedPlayers) {
  StartServer();
  const Player ann = MakePlayer("Ann");
  const auto dumps = Session(ann, 7201, "ws://127.0.0.1:9/match",
                             script::Steps({SignedInToMenu(), Json::array({Press("BattleBtnClick"), WaitFor("MATCH"),
                                                                           Wait(1500), Dump(), WaitForRun(), Dump()})}));
  ASSERT_EQ(dumps.size(), 2u);
  ASSERT_TRUE(dumps[0]["tip"].is_string()) << dumps[0];
  EXPECT_NE(dumps[0]["tip"].get<std::string>().find("cannot be reached"), std::string::npos) << dumps[0]["tip"];
  const Json& shown = dumps[1]["battle"]["players"];
  ASSERT_EQ(shown.size(), 4u) << dumps[1]["battle"];
  for (const Json& p : shown) {
    EXPECT_FALSE(p["real"].get<bool>()) << p;
    if (p["id"] != "8888") EXPECT_TRUE(p["id"] == "1" || p["id"] == "2" || p["id"] == "3") << p;
  }
}

// A player who has not signed in to the game server cannot be matched with people: the battle of
// the device, and a tip says how to meet others.
TEST_F(LiveBattleFlowTest, ASignedOutPlayerRacesSimulatedPlayersAndIsToldToSignIn) {
  StartServer();
  const Player ann = MakePlayer("Ann");
  const auto dumps = Session(
      ann, 7501, matchUrl,
      script::Steps({Json::array({Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("StartBtnClick"),
                                  WaitFor("MAIN"), Wait(600), {{"press", "CloseClick"}, {"in", "DailyPanel"}, {"optional", true}},
                                  Wait(600), Press("BattleBtnClick"), WaitFor("MATCH"), Wait(500), Dump(), WaitForRun(),
                                  Dump()})}));
  ASSERT_EQ(dumps.size(), 2u);
  ASSERT_TRUE(dumps[0]["tip"].is_string()) << dumps[0];
  EXPECT_NE(dumps[0]["tip"].get<std::string>().find("Sign in"), std::string::npos) << dumps[0]["tip"];
  const Json& shown = dumps[1]["battle"]["players"];
  ASSERT_EQ(shown.size(), 4u);
  for (const Json& p : shown) EXPECT_FALSE(p["real"].get<bool>()) << p;
}

}  // namespace
