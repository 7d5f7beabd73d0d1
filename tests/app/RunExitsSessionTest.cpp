#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "pack/ServedPack.h"
#include "player/PlayerLocalData.h"

namespace {

using Json = nlohmann::json;
using script::Press;
using script::PressIn;
using script::ToMenu;
using script::Wait;
using script::WaitFor;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";

// Every way out of a pause, a panel or a replay, played by headless sessions of the game binary:
// none may lose the run, a paid reward or the results, or leave a back-key entry behind.
class RunExitsSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = FreshSessionDir("temposight-exits"); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A returning player's profile, changed further by `more` (the profile is open).
  void Profile(const std::function<void()>& more = {}) {
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    if (more) more();
  }
  // Videos fill at once and play `seconds`.
  void Videos(int seconds) {
    std::ofstream(dir / "data" / "ads.json")
        << R"({"fill": "always", "loadSeconds": 0, "videoSeconds": )" << seconds << "}";
  }

  // The dump lines of one headless session; it must end with status 0.
  std::vector<Json> Session(const Json& steps, const std::string& url = "http://127.0.0.1:9") {
    const auto file = dir / "script.json";
    std::ofstream(file) << steps.dump();
    // Standard output alone: a log line on standard error could land inside a long dump line.
    const ChildResult r = RunChild({kGame, "--headless", "--script", file.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", url, "--seed", "7"});
    EXPECT_EQ(r.exitCode, 0) << "the script failed (its step and reason are on standard error)";
    return ScriptDumps(r.out);
  }

  static bool Shows(const Json& dump, const std::string& panel) {
    return std::find(dump["panels"].begin(), dump["panels"].end(), panel) != dump["panels"].end();
  }

  std::filesystem::path dir;
};

// A script from single steps and arrays of steps, in order.
Json Steps(std::initializer_list<Json> parts) {
  Json steps = Json::array();
  for (const Json& part : parts) {
    for (const Json& s : part.is_array() ? part : Json::array({part})) steps.push_back(s);
  }
  return steps;
}

const Json kDump = script::Dump();
const Json kBack = {{"back", true}};
// The drag that starts (or resumes) a run, below the notes' hit zone.
const Json kDrag = {{"drag", {0, -300, 60, -300}}, {"ms", 200}};
const Json kHandsOff = {{"autoplay", "off"}};
const Json kRunSetUp = {{"wait_for_run", true}, {"timeout_ms", 60000}};

// The first song's row played from the menu, its run under way with nobody steering.
Json FirstSongUnderWay() {
  return Steps({kHandsOff, {{"press", "BtnPlayClick"}, {"row", 0}}, kRunSetUp, Wait(500), kDrag, Wait(1500)});
}
// The pause button, and the pause form fully open.
Json Pause() { return Steps({Press("BtnPause"), WaitFor("SETTING"), Wait(600)}); }

TEST_F(RunExitsSessionTest, TheBackKeyOnThePauseFormResumesLikeItsCloseButtonAndThePauseButtonWorksAgain) {
  Profile();
  const std::vector<Json> d = Session(Steps({ToMenu(), FirstSongUnderWay(), kDump,  // 0
                                             Pause(), kDump,                         // 1
                                             kBack, Wait(600), kDump,                // 2
                                             kDrag, Wait(4000), kDump,               // 3
                                             Pause(), kDump,                         // 4
                                             Press("CloseClick"), Wait(600), kDrag, Wait(4000), kDump}));  // 5
  ASSERT_EQ(d.size(), 6u);
  ASSERT_TRUE(d[0]["run"]["playing"]) << d[0]["run"];
  EXPECT_EQ(d[1]["stack"], Json::array({"SETTING"}));
  EXPECT_FALSE(d[1]["run"]["playing"]);

  // The back key closed the form and gave the run its touch back.
  EXPECT_FALSE(Shows(d[2], "SETTING")) << d[2]["panels"];
  EXPECT_TRUE(d[2]["stack"].empty()) << d[2]["stack"];
  EXPECT_FALSE(d[2]["run"]["playing"]) << "waiting for the drag";
  EXPECT_TRUE(d[2]["run"]["can_touch"]);
  EXPECT_TRUE(d[3]["run"]["playing"]) << "the drag resumed the run: " << d[3]["run"];
  EXPECT_EQ(d[3]["level_id"], d[0]["level_id"]);

  // The pause button opens the form again, and its own button resumes the same way.
  EXPECT_TRUE(Shows(d[4], "SETTING")) << d[4]["panels"];
  EXPECT_FALSE(d[4]["run"]["playing"]);
  EXPECT_TRUE(d[5]["run"]["playing"]) << d[5]["run"];
  EXPECT_TRUE(d[5]["stack"].empty());
}

TEST_F(RunExitsSessionTest, LeavingRunsThroughHomeAndRestartLeavesNoBackKeyEntrySoOneBackBringsTheExitPrompt) {
  Profile();
  const Json home = Steps({Press("GoHome"), WaitFor("MAIN"), Wait(800)});
  const std::vector<Json> d = Session(Steps({ToMenu(), FirstSongUnderWay(), Pause(), home, kDump,  // 0
                                             FirstSongUnderWay(), Pause(), Press("RestartGame"), kRunSetUp,
                                             Wait(500), kDump,                                     // 1
                                             kDrag, Wait(1500), Pause(), home, kDump,              // 2
                                             kBack, Wait(600), kDump}));                           // 3
  ASSERT_EQ(d.size(), 4u);
  EXPECT_TRUE(Shows(d[0], "MAIN")) << d[0]["panels"];
  EXPECT_TRUE(d[0]["level_id"].is_null());
  EXPECT_TRUE(d[0]["stack"].empty()) << "home left " << d[0]["stack"];
  EXPECT_TRUE(d[1]["panels"].empty()) << d[1]["panels"];
  EXPECT_TRUE(d[1]["stack"].empty()) << "restart left " << d[1]["stack"];
  EXPECT_TRUE(d[2]["stack"].empty()) << d[2]["stack"];
  EXPECT_TRUE(Shows(d[3], "RATE")) << "one press of the back key on the menu asks to exit: " << d[3]["panels"];
  EXPECT_TRUE(Shows(d[3], "MAIN"));
}

TEST_F(RunExitsSessionTest, TheDailyGiftStaysWhileItsVideoPlaysAndTheWatchedVideoPaysItsCoins) {
  Profile([] { PlayerLocalData::SetCoin(50); });
  Videos(3);
  const Json enter = {{"key", "enter"}};
  const std::vector<Json> d = Session(Steps({Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}},
                                             Press("StartBtnClick"), WaitFor("MAIN"), WaitFor("DAILY"), Wait(1200),
                                             kDump,                                                      // 0
                                             PressIn("VideoBtnClic", "DailyPanel"), Wait(300), kBack, Wait(400),
                                             kDump,                                                      // 1
                                             enter, Wait(400), kDump,                                    // 2
                                             Wait(3000), kDump,                                          // 3
                                             // The grant comes back from the network's thread.
                                             kBack, {{"wait_video", true}}, Wait(800), kDump,            // 4
                                             kBack, Wait(600), kDump}));                                 // 5
  ASSERT_EQ(d.size(), 6u);
  ASSERT_TRUE(Shows(d[0], "DAILY")) << d[0]["panels"];
  const int coins = d[0]["coins"];
  ASSERT_EQ(coins, 50);

  // The back key over the playing video: the video plays on, the gift stays, no exit prompt.
  ASSERT_TRUE(d[1]["video"].is_object()) << "the video plays";
  EXPECT_FALSE(d[1]["video"]["earned"]);
  EXPECT_TRUE(Shows(d[1], "DAILY")) << d[1]["panels"];
  EXPECT_FALSE(Shows(d[1], "RATE")) << d[1]["panels"];
  EXPECT_EQ(d[1]["coins"], coins);
  // Enter does not take the plain coins under the video either.
  EXPECT_TRUE(d[2]["video"].is_object());
  EXPECT_TRUE(Shows(d[2], "DAILY"));
  EXPECT_EQ(d[2]["coins"], coins);

  // Watched: the back key now closes the video, which pays, and the gift closes.
  ASSERT_TRUE(d[3]["video"].is_object());
  EXPECT_TRUE(d[3]["video"]["earned"]);
  EXPECT_TRUE(d[4]["video"].is_null());
  EXPECT_EQ(d[4]["coins"], coins + 400);
  EXPECT_FALSE(Shows(d[4], "DAILY")) << d[4]["panels"];
  EXPECT_FALSE(Shows(d[4], "RATE")) << d[4]["panels"];
  // Nothing left on top of the menu: the next press asks to exit.
  EXPECT_TRUE(Shows(d[5], "RATE")) << d[5]["panels"];
  EXPECT_EQ(d[5]["coins"], coins + 400);
}

TEST_F(RunExitsSessionTest, ASpaceDuringAReplayKeepsTheResultsOfTheRunItReplays) {
  Profile();
  const std::vector<Json> d =
      Session(Steps({ToMenu(), {{"autoplay", "good"}}, {{"press", "BtnPlayClick"}, {"row", 1}}, WaitFor("GAMEOVER"),
                     Wait(900), kDump,                                             // 0
                     Press("WatchReplayClick"), Wait(5000), kDump,                 // 1
                     {{"key", "space"}}, Wait(800), kDump}));                      // 2
  ASSERT_EQ(d.size(), 3u);
  const Json& played = d[0]["result"];
  ASSERT_TRUE(played.is_object()) << d[0];
  ASSERT_GT(played["score"].get<int>(), 0);
  ASSERT_TRUE(d[1]["run"].is_object()) << "the replay plays";
  ASSERT_TRUE(d[1]["panels"].empty()) << d[1]["panels"];
  ASSERT_LT(d[1]["run"]["score"].get<int>(), played["score"].get<int>()) << "it was left half way";

  // Left: the results of the run are back, with its score, and nothing granted again.
  EXPECT_TRUE(Shows(d[2], "GAMEOVER")) << d[2]["panels"];
  EXPECT_FALSE(Shows(d[2], "MAIN")) << d[2]["panels"];
  EXPECT_EQ(d[2]["level_id"], played["level_id"]);
  EXPECT_EQ(d[2]["result"], played);
  EXPECT_EQ(d[2]["run"]["score"], played["score"]) << "the results panel reads the run's own score";
  EXPECT_EQ(d[2]["coins"], d[0]["coins"]);
  EXPECT_EQ(d[2]["stars"], d[0]["stars"]);
  const bool again = std::any_of(d[2]["buttons"].begin(), d[2]["buttons"].end(),
                                 [](const Json& b) { return b["handler"] == "WatchReplayClick"; });
  EXPECT_TRUE(again) << "the replay is offered again";
}

TEST_F(RunExitsSessionTest, APauseInTheEndlessInterludeHoldsTheNextLoopUntilTheRunIsResumed) {
  Profile();
  // The first song's row plays its endless level once its normal level has three stars.
  const std::vector<Json> menu = Session(Steps({ToMenu(), kDump}));
  ASSERT_EQ(menu.size(), 1u);
  const int normal = menu[0]["rows"][0]["level_id"];
  Profile([normal] { engine::KeyValueStore::Get().SetInt(SongData::LevelStarKey(normal), 3); });
  const Json interlude = {{"wait_for_run", "interlude"}, {"timeout_ms", 400000}};
  const std::vector<Json> d = Session(Steps({ToMenu(), {{"press", "BtnPlayClick"}, {"row", 0}}, WaitFor("GETHP"),
                                             Wait(600), {{"press", "CloseClick"}, {"in", "GetHpPanel"}}, Wait(600),
                                             {{"autoplay", "perfect"}}, interlude, Wait(1000), kDump,  // 0
                                             {{"key", "space"}}, Wait(600), kDump,                     // 1
                                             Wait(9000), kDump,                                         // 2
                                             Press("CloseClick"), Wait(600), kDump,                     // 3
                                             Wait(20000), kDump}));                                     // 4
  ASSERT_EQ(d.size(), 5u);
  ASSERT_TRUE(d[0]["run"]["interlude"]) << d[0]["run"];
  ASSERT_EQ(d[0]["run"]["endless_loops"], 1);
  const int hearts = d[0]["run"]["hp"];

  EXPECT_TRUE(Shows(d[1], "SETTING")) << d[1]["panels"];
  EXPECT_FALSE(d[1]["run"]["playing"]);
  // Longer than the interlude's seven seconds: the next loop has not started behind the form.
  EXPECT_TRUE(Shows(d[2], "SETTING"));
  EXPECT_FALSE(d[2]["run"]["playing"]) << d[2]["run"];
  EXPECT_TRUE(d[2]["run"]["interlude"]) << d[2]["run"];
  EXPECT_EQ(d[2]["run"]["hp"], hearts);

  // Closed and resumed by the player's drag: the interlude runs out and the next loop is played.
  EXPECT_FALSE(Shows(d[3], "SETTING"));
  EXPECT_FALSE(d[4]["run"]["interlude"]) << d[4]["run"];
  EXPECT_TRUE(d[4]["run"]["playing"]) << d[4]["run"];
  EXPECT_EQ(d[4]["run"]["hp"], hearts) << "steered, the next loop costs nothing";
  EXPECT_GT(d[4]["run"]["score"].get<int>(), d[2]["run"]["score"].get<int>());
  EXPECT_TRUE(d[4]["result"].is_null()) << "the run goes on";
}

TEST_F(RunExitsSessionTest, AnOnlineMatchPausedInItsCountdownOrInPlayResumesAfterACountdown) {
  ServedPack served(kPack);
  ASSERT_GT(served.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(served.port());
  Profile([] { PlayerLocalData::SetPlayerStar(30); });
  const std::vector<Json> d = Session(
      Steps({ToMenu(), kHandsOff, Press("BattleBtnClick"), WaitFor("MATCH"), kRunSetUp, Wait(500),
             Pause(), kDump,                                           // 0: paused in the countdown
             Wait(4500), kDump,                                        // 1
             Press("CloseClick"), Wait(600), kDump,                    // 2: counting down again
             Wait(3500), kDump,                                        // 3
             Wait(2000), Pause(), kDump,                               // 4: paused in play
             Wait(2000), kDump,                                        // 5
             Press("CloseClick"), Wait(4000), kDump}),                 // 6
      url);
  ASSERT_EQ(d.size(), 7u);
  ASSERT_TRUE(d[0]["run"].is_object()) << d[0];
  EXPECT_TRUE(Shows(d[0], "SETTING")) << d[0]["panels"];
  // The count down stopped with the pause: nothing starts behind the form.
  EXPECT_FALSE(d[1]["run"]["playing"]) << d[1]["run"];
  EXPECT_TRUE(Shows(d[1], "SETTING"));
  // Closed: a fresh count down, then the match plays.
  EXPECT_FALSE(d[2]["run"]["playing"]) << "counting down";
  EXPECT_TRUE(d[3]["run"]["playing"]) << d[3]["run"];

  EXPECT_FALSE(d[4]["run"]["playing"]);
  EXPECT_FALSE(d[5]["run"]["playing"]);
  const int score = d[5]["run"]["score"];
  EXPECT_TRUE(d[6]["run"]["playing"]) << "closing the form resumes the match: " << d[6]["run"];
  EXPECT_FALSE(Shows(d[6], "SETTING"));
  EXPECT_TRUE(d[6]["result"].is_null());
  EXPECT_GE(d[6]["run"]["score"].get<int>(), score);
}

}  // namespace

TEST_F(RunExitsSessionTest, ThePauseFormsResumeAndAKeyCountThreeTwoOneWhileTheTrackTimeStandsThenTheRunGoesOn) {
  Profile();
  const Json resumed = Steps({Wait(500), kDump, Wait(1000), kDump, Wait(2000), kDump});
  const std::vector<Json> d = Session(Steps({ToMenu(), FirstSongUnderWay(), Pause(), kDump,  // 0
                                             Press("ResumeClick"), resumed,                  // 1, 2, 3
                                             Press("BtnPause"), WaitFor("SETTING"), Wait(600), kBack, Wait(600),
                                             kDump,                                          // 4
                                             {{"key", "left"}}, resumed}));                  // 5, 6, 7
  ASSERT_EQ(d.size(), 8u);
  for (size_t first : {size_t{1}, size_t{5}}) {
    const Json& paused = d[first - 1]["run"];
    EXPECT_FALSE(paused["playing"]) << paused;
    EXPECT_TRUE(paused["countdown"].is_null()) << "no count before the resume: " << paused;
    const Json& early = d[first]["run"];
    const Json& late = d[first + 1]["run"];
    const Json& on = d[first + 2]["run"];
    SCOPED_TRACE(first);
    EXPECT_FALSE(Shows(d[first], "SETTING")) << d[first]["panels"];
    EXPECT_FALSE(early["playing"]) << early;
    ASSERT_TRUE(early["countdown"].is_number()) << early;
    ASSERT_TRUE(late["countdown"].is_number()) << late;
    EXPECT_NEAR(early["countdown"].get<double>(), 2.5, 0.1);
    EXPECT_NEAR(late["countdown"].get<double>(), 1.5, 0.1);
    EXPECT_EQ(paused["track_ms"], early["track_ms"]) << "the track stands while it counts";
    EXPECT_EQ(paused["track_ms"], late["track_ms"]);
    EXPECT_TRUE(on["playing"]) << on;
    EXPECT_TRUE(on["countdown"].is_null()) << on;
    // Played on from where it stood: of the 3.5 s since the resume, only the last half second or
    // so (and the frames of the press) was play.
    const double played = on["track_ms"].get<double>() - paused["track_ms"].get<double>();
    EXPECT_GT(played, 400.0) << on;
    EXPECT_LT(played, 1000.0) << on;
    EXPECT_EQ(d[first + 2]["level_id"], d[0]["level_id"]);
  }
}
