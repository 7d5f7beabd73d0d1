#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/GameVersion.h"
#include "app/ScriptDumps.h"
#include "app/ScriptSteps.h"
#include "content/CatalogueLevel.h"
#include "content/ChildProcess.h"
#include "engine/ui/Text.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"
#include "player/FakeGameServer.h"
#include "server/ServerProcess.h"

namespace {

using Json = nlohmann::json;
using script::Dump;
using script::Press;
using script::PressIn;
using script::Wait;
using script::WaitFor;

const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
// The level a new profile's first start plays ("Windfall").
constexpr int kFirstLevel = 1001;
constexpr const char* kSocialId = "7101";

Json WaitForSync() { return {{"wait_for_sync", true}, {"timeout_ms", 120000}}; }
Json WaitForBoards() { return {{"wait_for_boards", true}, {"timeout_ms", 120000}}; }

// A run of `player` on a built-in level, recorded as the game records it.
ReplayData Recorded(int levelId, const std::string& player) {
  std::string error;
  std::optional<CatalogueLevel> level = CatalogueLevel::Find(levelId, {}, error);
  EXPECT_TRUE(level) << error;
  if (!level) return {};
  LevelDriver::Options run;
  run.levelFile = level->levelFile;
  run.songRecord = level->songRecordFile;
  run.player = player;
  run.seed = 11;
  run.version = app::GameVersion();
  ReplayData recorded;
  run.recordInto = &recorded;
  EXPECT_TRUE(LevelDriver::PlayHeadless(run, error)) << error;
  return recorded;
}

// Headless sessions of the game binary of a player signed in with the social login, on a data
// folder of the running test only.
class SignedInSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-realboard");
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<Json> Session(const Json& steps, const std::string& serverUrl) {
    const auto file = dir / "script.json";
    std::ofstream(file) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                    "--content-url", "http://127.0.0.1:9", "--server-url", serverUrl},
                                   {std::string("TEMPOSIGHT_SOCIAL_ACCOUNT=") + kSocialId + ",Ann"});
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    return script::DumpLines(r.out);
  }

  std::filesystem::path dir;
};

// The leaderboards of a signed-in player against a real game server on the loopback, other
// players seeded by the test's own requests.
class RealBoardSessionTest : public SignedInSessionTest {
 protected:
  void SetUp() override {
    SignedInSessionTest::SetUp();
    ASSERT_TRUE(server.Start((dir / "server.db").string())) << server.error();
  }
  void TearDown() override {
    server.Stop();
    SignedInSessionTest::TearDown();
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", server.port());
    // The server replays a run before it answers: the wait is a hang guard only.
    client.set_read_timeout(300, 0);
    return client;
  }
  struct Login {
    std::string userId;
    std::string token;
  };
  Login SignIn(const std::string& openid, const std::string& name) {
    auto answer = Client().Post("/third", httplib::Params{{"openid", openid}, {"user_name", name}});
    EXPECT_TRUE(answer && answer->status == 200);
    if (!answer || answer->status != 200) return {};
    const Json body = Json::parse(answer->body);
    return {body["data"]["user"]["user_id"], body["data"]["token"]};
  }
  int Submit(const Login& login, const std::string& userId, int levelId, int score, const std::string& replay) {
    auto answer = Client().Post("/board/submit", httplib::Headers{{"Authorization", "Bearer " + login.token}},
                                httplib::Params{{"user_id", userId},
                                                {"level_id", std::to_string(levelId)},
                                                {"score", std::to_string(score)},
                                                {"replay", replay}});
    return answer ? answer->status : 0;
  }
  Json ServerBoard(int levelId) {
    auto answer = Client().Get(("/board?level_id=" + std::to_string(levelId) + "&span=50").c_str());
    EXPECT_TRUE(answer && answer->status == 200);
    return answer ? Json::parse(answer->body)["data"] : Json();
  }

  ServerProcess server;
};

// The first start of a new profile: signed in on the title, the first song played by the autoplay
// player; the results' board once the server has answered (the theme trial offer over it
// declined), then the leaderboard panel from it.
Json FirstRunToBoards(const std::string& skill) {
  return script::Steps({Json::array({Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("FacebookTouch"),
                                     Wait(500), WaitForSync(), Press("StartBtnClick"), {{"autoplay", skill}},
                                     WaitFor("GAMEOVER"), Wait(3800), PressIn("CancelClick", "TrialPanel"),
                                     Wait(600), WaitForBoards(), Wait(100), Dump(),
                                     PressIn("BtnRankClick", "GameOverPanel"), WaitFor("RANK"), Wait(600),
                                     WaitForBoards(), Wait(100), Dump()})});
}

const Json* MineOf(const Json& board) {
  for (const Json& row : board["rows"]) {
    if (row["mine"].get<bool>()) return &row;
  }
  return nullptr;
}

TEST_F(RealBoardSessionTest, ARunIsVerifiedAndShownAmongTheRealPlayersWithGeneratedRowsAround) {
  // Two real players before Ann: one above her run, one below.
  const ReplayData top = Recorded(kFirstLevel, "perfect");
  const ReplayData low = Recorded(kFirstLevel, "sloppy");
  const Login cara = SignIn("cara", "Cara");
  const Login bob = SignIn("bob", "Bob");
  ASSERT_EQ(Submit(cara, cara.userId, kFirstLevel, top.score, top.ToText()), 200);
  ASSERT_EQ(Submit(bob, bob.userId, kFirstLevel, low.score, low.ToText()), 200);

  const std::vector<Json> dumps = Session(FirstRunToBoards("good"), server.Url());
  ASSERT_EQ(dumps.size(), 2u);
  const Json& results = dumps[0];
  ASSERT_EQ(results["result"]["level_id"], kFirstLevel);
  const int score = results["result"]["score"];
  ASSERT_GT(top.score, score);
  ASSERT_GT(score, low.score) << "the run must score between the two for the order to show";

  EXPECT_EQ(results["board_scores"]["accepted"], 1) << results["board_scores"].dump();
  EXPECT_EQ(results["board_scores"]["refused"], 0);
  EXPECT_EQ(results["board_scores"]["waiting"], 0);
  const Json& board = results["board"];
  ASSERT_TRUE(board.is_object());
  ASSERT_EQ(board["real"], true) << board.dump();
  EXPECT_EQ(board["real_total"], 3);
  EXPECT_EQ(board["real_place"], 2);
  ASSERT_EQ(board["rows"].size(), 100u) << "three real players and 97 generated ones";
  int realRows = 0;
  for (const Json& row : board["rows"]) realRows += row["real"].get<bool>() ? 1 : 0;
  EXPECT_EQ(realRows, 3);
  EXPECT_EQ(board["rows"][0]["name"], "Cara") << "a perfect run stands above every generated row";
  EXPECT_EQ(board["rows"][0]["real"], true);
  const Json* mine = MineOf(board);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ((*mine)["real"], true);
  EXPECT_EQ((*mine)["score"], score) << "the verified score";
  // Every row above the player's scores at least as much; the generated ones around it stand by score.
  const int place = (*mine)["place"];
  for (const Json& row : board["rows"]) {
    if (row["place"].get<int>() < place) {
      EXPECT_GE(row["score"].get<int>(), score) << row.dump();
    }
    if (row["name"] == "Bob") {
      EXPECT_GT(row["place"].get<int>(), place);
    }
  }
  EXPECT_EQ(board["results_place"], place);

  // The results' five rows show it: the player's own, then the top four with Cara first.
  const Json& shown = board["results_rows"];
  ASSERT_EQ(shown.size(), 5u) << shown.dump();
  EXPECT_EQ(shown[0]["name"], "Ann");
  EXPECT_EQ(shown[0]["place"], std::to_string(place));
  EXPECT_EQ(shown[0]["score"], engine::Text::FormatN0(score) + " pts");
  EXPECT_EQ(shown[0]["real"], true);
  EXPECT_EQ(shown[1]["name"], "Cara");
  EXPECT_EQ(shown[1]["real"], true);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(shown[i]["name"], board["rows"][i - 1]["name"]);

  // The leaderboard panel shows the same board and place.
  const Json& panel = dumps[1]["board"];
  EXPECT_EQ(panel["panel_level_id"], kFirstLevel);
  EXPECT_EQ(panel["panel_place"], place);
  EXPECT_EQ(panel["real"], true);
  EXPECT_EQ(panel["rows"], board["rows"]);

  // And the server holds it.
  const Json onServer = ServerBoard(kFirstLevel);
  EXPECT_EQ(onServer["total"], 3);
  ASSERT_EQ(onServer["rows"].size(), 3u);
  EXPECT_EQ(onServer["rows"][1]["user_name"], "Ann");
  EXPECT_EQ(onServer["rows"][1]["score"], score);
}

TEST_F(RealBoardSessionTest, AnUnreachableServerKeepsTheScoreAndRefusedOnesNeverShowAsABest) {
  // Signed in, but the server does not answer: the generated board, the score kept.
  const std::vector<Json> offline = Session(
      script::Steps({Json::array({Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("FacebookTouch"),
                                  Wait(500), WaitForSync(), Press("StartBtnClick"), {{"autoplay", "good"}},
                                  WaitFor("GAMEOVER"), Wait(1000), WaitForBoards(), Dump()}),
                     script::FirstResultsToMenu(), Json::array({Dump()})}),
      "http://127.0.0.1:9");
  ASSERT_EQ(offline.size(), 2u);
  ASSERT_EQ(offline[0]["result"]["level_id"], kFirstLevel);
  const int score = offline[0]["result"]["score"];
  const Json& generated = offline[0]["board"];
  EXPECT_EQ(generated["real"], false);
  EXPECT_EQ(generated["rows"].size(), 101u) << "the generated board and the player on it";
  for (const Json& row : generated["rows"]) EXPECT_EQ(row["real"], false);
  EXPECT_EQ(offline[0]["board_scores"]["waiting"], 1);

  // The kept score, and three made from it that prove nothing.
  const auto folder = dir / "data" / "boards";
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(folder)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  const Json honest = Json::parse(std::ifstream(kept[0]));
  EXPECT_EQ(honest["score"], score);
  EXPECT_EQ(honest["level_id"], kFirstLevel);
  std::string error;
  std::optional<ReplayData> replay = ReplayData::FromText(honest["replay"].get<std::string>(), error);
  ASSERT_TRUE(replay) << error;
  ASSERT_EQ(replay->score, score);
  const auto keep = [&](int n, int levelId, int claimed, const ReplayData& r) {
    Json e = honest;
    e["level_id"] = levelId;
    e["score"] = claimed;
    e["replay"] = r.ToText();
    std::ofstream(folder / ("score-00000" + std::to_string(n) + ".json")) << e.dump();
  };
  // A higher score claimed for the same replay.
  keep(2, kFirstLevel, score + 1000, *replay);
  // The replay's inputs changed: no aiming at all, the claim kept.
  ReplayData idle = *replay;
  std::erase_if(idle.events, [](const ReplayEvent& e) {
    return e.kind == ReplayEvent::Kind::Begin || e.kind == ReplayEvent::Kind::Drag || e.kind == ReplayEvent::Kind::End;
  });
  ASSERT_LT(idle.events.size(), replay->events.size());
  keep(3, kFirstLevel, score + 1000, [&] {
    ReplayData r = idle;
    r.score = score + 1000;
    return r;
  }());
  // The replay named another level.
  constexpr int kOtherLevel = 1002;
  ReplayData moved = *replay;
  moved.levelId = kOtherLevel;
  keep(4, kOtherLevel, score, moved);

  // The menu's row of the level's song, for its leaderboard button (the row plays the endless
  // level once the normal one has three stars).
  int row = -1;
  for (const Json& r : offline[1]["rows"]) {
    if (r["name"] == "Windfall") row = r["row"];
  }
  ASSERT_GE(row, 0) << offline[1]["rows"].dump();

  // Back online, no run: the kept scores go at the start; only the honest one is taken.
  const std::vector<Json> online = Session(
      script::Steps({script::ToMenu(),
                     Json::array({WaitForSync(), WaitForBoards(), Dump(), {{"press", "BtnRankClick"}, {"row", row}},
                                  WaitFor("RANK"), Wait(600), WaitForBoards(), Wait(100), Dump()})}),
      server.Url());
  ASSERT_EQ(online.size(), 2u);
  const Json& scores = online[0]["board_scores"];
  EXPECT_EQ(scores["accepted"], 1) << scores.dump();
  EXPECT_EQ(scores["refused"], 3);
  EXPECT_EQ(scores["waiting"], 0);
  EXPECT_EQ(scores["last"], "refused");
  EXPECT_FALSE(scores["last_refusal"].get<std::string>().empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "answered scores are not kept";
  // The game's board of the level shows the honest score, not the claimed higher one.
  const Json& shown = online[1]["board"];
  EXPECT_EQ(shown["panel_level_id"], kFirstLevel);
  ASSERT_EQ(shown["real"], true) << shown.dump();
  EXPECT_EQ(shown["real_total"], 1);
  const Json* mine = MineOf(shown);
  ASSERT_NE(mine, nullptr) << shown.dump();
  EXPECT_EQ((*mine)["score"], score);
  EXPECT_EQ((*mine)["real"], true);
  EXPECT_EQ(shown["panel_place"], (*mine)["place"]);
  int own = 0;
  for (const Json& r : shown["rows"]) own += r["mine"].get<bool>() ? 1 : 0;
  EXPECT_EQ(own, 1) << "one row of the player";

  const Json board = ServerBoard(kFirstLevel);
  ASSERT_EQ(board["rows"].size(), 1u);
  EXPECT_EQ(board["rows"][0]["user_name"], "Ann");
  EXPECT_EQ(board["rows"][0]["score"], score) << "no refused score became the best";
  EXPECT_EQ(ServerBoard(kOtherLevel)["total"], 0);

  // Another player's session cannot speak for Ann.
  const Login bob = SignIn("bob", "Bob");
  const std::string annId = board["rows"][0]["user_id"];
  EXPECT_EQ(Submit(bob, annId, kFirstLevel, score, honest["replay"].get<std::string>()), 403);
  EXPECT_EQ(ServerBoard(kFirstLevel), board);
}

// A game server that is busy with every submission and answers a board of nonsense: the score is
// kept and sent again at the next start, once and the same; only the sane rows of the board show,
// bounded.
TEST_F(SignedInSessionTest, ABusyServerGetsTheScoreAgainAtTheNextStartAndABoardOfNonsenseIsBounded) {
  FakeGameServer server;
  std::atomic<bool> busy = true;
  server.SetOverride([&busy](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/board/submit") {
      if (busy) {
        res.status = 503;
        res.set_content(R"({"head":{"code":503,"msg":"the server is verifying other replays; try again"}})",
                        "application/json");
      } else {
        res.set_content(R"({"head":{"code":200},"data":{"level_id":1001,"score":1,"best":1,"improved":true,"place":1,"total":1}})",
                        "application/json");
      }
      return true;
    }
    if (req.path != "/board") return false;
    Json rows = Json::array();
    std::string longName = "a";
    for (int i = 0; i < 100; ++i) longName += "\xc3\xa9";  // "é", two bytes each
    rows.push_back({{"place", 1}, {"user_id", "5"}, {"user_name", longName}, {"score", 900000}});
    rows.push_back({{"place", 2}, {"user_id", "6"}, {"user_name", "Minus"}, {"score", -5}});
    rows.push_back({{"place", 3}, {"user_id", "7"}, {"user_name", "Text"}, {"score", "12"}});
    rows.push_back({{"place", 4}, {"user_name", "Nobody"}, {"score", 800}});
    for (int i = 0; i < 300; ++i) {
      rows.push_back({{"place", 5 + i}, {"user_id", std::to_string(100 + i)}, {"user_name", "Crowd"}, {"score", 700}});
    }
    const Json body = {{"head", {{"code", 200}}}, {"data", {{"level_id", 1001}, {"total", 304}, {"place", nullptr}, {"rows", rows}}}};
    res.set_content(body.dump(), "application/json");
    return true;
  });

  const std::vector<Json> first = Session(
      script::Steps({Json::array({Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("FacebookTouch"),
                                  Wait(500), WaitForSync(), Press("StartBtnClick"), {{"autoplay", "good"}},
                                  WaitFor("GAMEOVER"), Wait(1000), WaitForBoards(), Wait(100), Dump()}),
                     script::FirstResultsToMenu()}),
      server.Url());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["board_scores"]["waiting"], 1) << first[0]["board_scores"].dump();
  EXPECT_EQ(first[0]["board_scores"]["last"], "failed");
  ASSERT_EQ(server.Count("/board/submit"), 1u);
  const Json& board = first[0]["board"];
  ASSERT_EQ(board["real"], true) << board.dump();
  int real = 0;
  for (const Json& row : board["rows"]) {
    if (!row["real"].get<bool>()) continue;
    ++real;
    EXPECT_GE(row["score"].get<int>(), 0);
    EXPECT_LE(row["name"].get<std::string>().size(), 64u);
    EXPECT_NE(row["name"], "Text");
    EXPECT_NE(row["name"], "Nobody");
  }
  EXPECT_LE(real, 101) << "no more rows than were asked for";
  EXPECT_GT(real, 90);
  // The long name cut at a character's end (the dump would not be JSON otherwise), first by score.
  EXPECT_EQ(board["rows"][0]["name"].get<std::string>().size(), 63u);
  EXPECT_EQ(board["results_rows"][0]["place"], "99+") << "a score not verified stands nowhere";

  // The next start, the server free again: the kept score goes, once, as it was.
  busy = false;
  const std::vector<Json> second = Session(
      script::Steps({script::ToMenu(), Json::array({WaitForSync(), WaitForBoards(), Dump()})}), server.Url());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["board_scores"]["accepted"], 1) << second[0]["board_scores"].dump();
  EXPECT_EQ(second[0]["board_scores"]["waiting"], 0);
  std::vector<FakeGameServer::Seen> sent;
  for (const FakeGameServer::Seen& s : server.seen()) {
    if (s.path == "/board/submit") sent.push_back(s);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].params, sent[0].params) << "the same score and replay";
  EXPECT_EQ(sent[1].authorization, std::string("Bearer ") + FakeGameServer::kToken);
  EXPECT_EQ(sent[0].params.find("score")->second, std::to_string(first[0]["result"]["score"].get<int>()));
}

}  // namespace
