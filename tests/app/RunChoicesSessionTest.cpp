#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "player/PlayerLocalData.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

// The choices a player makes around a run (revive, the coin shop, extra hit points, pause and
// restart, themes), each played by a headless session of the game binary on a prepared profile.
class RunChoicesSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("temposight-choices-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A returning player's profile with `coins`, changed further by `more` (the profile is open).
  void Profile(int coins, const std::function<void()>& more = {}) {
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetCoin(coins);
    if (more) more();
  }
  template <class T>
  T FromProfile(const std::function<T()>& read) {
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    return read();
  }

  // The dump lines of one headless session; it must end with status 0.
  std::vector<Json> Session(const Json& steps) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", script.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", "http://127.0.0.1:9"},
                                   {}, true);
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.rfind("temposight: script step") == std::string::npos ? r.out.size() : r.out.rfind("temposight: script step"));
    return script::DumpLines(r.out);
  }

  static bool Shows(const Json& dump, const std::string& panel) {
    return std::find(dump["panels"].begin(), dump["panels"].end(), panel) != dump["panels"].end();
  }
  static Json Theme(const Json& dump, int id) {
    for (const auto& t : dump["themes"]) {
      if (t["id"] == id) return t;
    }
    return Json();
  }

  std::filesystem::path dir;
};

using script::Press;
using script::PressIn;
using script::ToMenu;
using script::Wait;
using script::WaitFor;

// A script from single steps and arrays of steps, in order.
Json Steps(std::initializer_list<Json> parts) {
  Json steps = Json::array();
  for (const Json& part : parts) {
    for (const Json& s : part.is_array() ? part : Json::array({part})) steps.push_back(s);
  }
  return steps;
}

const Json kDump = script::Dump();
// The drag that starts (or continues) a run, below the notes' hit zone.
const Json kStartDrag = {{"drag", {0, -300, 60, -300}}, {"ms", 200}};

// Then the play button of the first song's row: a run set up, waiting for a drag.
Json IntoFirstSong() { return Steps({ToMenu(), {{"press", "BtnPlayClick"}, {"row", 0}}, Wait(4000)}); }

TEST_F(RunChoicesSessionTest, ACoinReviveCostsItsPriceGivesTwoSecondsOfImmunityAndTheOfferReturnsUntilGivenUp) {
  Profile(130);
  const std::vector<Json> d = Session(Steps({IntoFirstSong(), kDump, kStartDrag,
                                             WaitFor("REVIVE"), kDump,                         // 1
                                             Press("CoinBtnClick"), kDump,                     // 2
                                             kStartDrag, kDump, Wait(1500), kDump,             // 3, 4
                                             Wait(400), kDump,                                 // 5
                                             WaitFor("REVIVE"), kDump,                         // 6
                                             Press("CoinBtnClick"), Wait(3000), kDump,         // 7
                                             Press("CloseClick"), Wait(2500), Press("CancelClick"),
                                             WaitFor("GAMEOVER"), Wait(600), kDump}));         // 8
  ASSERT_EQ(d.size(), 9u);
  const Json& start = d[0]["run"];
  ASSERT_TRUE(start.is_object()) << d[0];
  const int hearts = start["hp"];
  const int reborn = start["reborn_times"];
  ASSERT_GT(hearts, 0);

  EXPECT_TRUE(Shows(d[1], "REVIVE")) << d[1]["panels"];
  EXPECT_EQ(d[1]["run"]["hp"], 0);
  EXPECT_EQ(d[1]["coins"], 130);
  EXPECT_TRUE(d[1]["result"].is_null()) << "the run waits for the choice";

  // Revived for coins: the price paid, the hearts back, the run waiting for the next drag.
  EXPECT_FALSE(Shows(d[2], "REVIVE")) << d[2]["panels"];
  EXPECT_EQ(d[2]["coins"], 10);
  EXPECT_EQ(d[2]["run"]["hp"], hearts);
  EXPECT_FALSE(d[2]["run"]["playing"]);
  // The next drag continues the run under two seconds of immunity.
  EXPECT_TRUE(d[3]["run"]["playing"]);
  EXPECT_TRUE(d[3]["run"]["immune"]);
  EXPECT_EQ(d[3]["run"]["hp"], hearts);
  EXPECT_TRUE(d[4]["run"]["immune"]) << "1.7 s after the drag";
  EXPECT_EQ(d[4]["run"]["hp"], hearts) << "nothing costs a heart while immune";
  EXPECT_FALSE(d[5]["run"]["immune"]) << "2.1 s after the drag";

  // Lost again: offered again, offline revives are not used up.
  EXPECT_TRUE(Shows(d[6], "REVIVE")) << d[6]["panels"];
  EXPECT_EQ(d[6]["run"]["hp"], 0);
  EXPECT_EQ(d[6]["run"]["reborn_times"], reborn);
  EXPECT_GT(d[6]["run"]["score"].get<int>(), d[1]["run"]["score"].get<int>()) << "the revived run went on";

  // Too few coins: the coin shop over the offer, and the run keeps waiting.
  EXPECT_TRUE(Shows(d[7], "COINSHOP")) << d[7]["panels"];
  EXPECT_TRUE(Shows(d[7], "REVIVE")) << d[7]["panels"];
  EXPECT_EQ(d[7]["coins"], 10);
  EXPECT_EQ(d[7]["run"]["hp"], 0);
  EXPECT_FALSE(d[7]["run"]["playing"]);
  EXPECT_TRUE(d[7]["result"].is_null());

  // Given up: the results, and the offer closed.
  EXPECT_TRUE(Shows(d[8], "GAMEOVER")) << d[8]["panels"];
  EXPECT_FALSE(Shows(d[8], "REVIVE")) << d[8]["panels"];
  ASSERT_TRUE(d[8]["result"].is_object());
  EXPECT_EQ(d[8]["result"]["ended_by"], "hp");
  EXPECT_EQ(d[8]["result"]["score"], d[6]["run"]["score"]);
}

TEST_F(RunChoicesSessionTest, AnEndlessRunOffersExtraHeartsAndAWatchedVideoAddsTwo) {
  Profile(0);
  // The first song's row, once its normal level has three stars, plays its endless level.
  const std::vector<Json> menu = Session(Steps({ToMenu(), kDump}));
  ASSERT_EQ(menu.size(), 1u);
  const int normal = menu[0]["rows"][0]["level_id"];
  Profile(0, [normal] { engine::KeyValueStore::Get().SetInt(SongData::LevelStarKey(normal), 3); });
  std::ofstream(dir / "data" / "ads.json") << R"({"fill": "always", "loadSeconds": 0, "videoSeconds": 1})";

  const std::vector<Json> d =
      Session(Steps({ToMenu(), kDump,                                                       // 0
                     {{"press", "BtnPlayClick"}, {"row", 0}}, WaitFor("GETHP"), Wait(600), kDump,  // 1
                     Press("AcceptTouch"), Wait(1200), kDump,                                  // 2
                     Press("CloseVideo"), {{"wait_video", true}}, Wait(600), kDump,            // 3
                     kStartDrag, kDump}));                                                     // 4
  ASSERT_EQ(d.size(), 5u);
  const int endless = d[0]["rows"][0]["level_id"];
  EXPECT_NE(endless, normal);
  EXPECT_EQ(d[1]["level_id"], endless);
  EXPECT_TRUE(Shows(d[1], "GETHP")) << d[1]["panels"];
  const int songHearts = d[1]["run"]["hp"];
  EXPECT_TRUE(d[2]["run"]["hp"] == songHearts) << "nothing before the video ends";
  EXPECT_FALSE(Shows(d[3], "GETHP")) << d[3]["panels"];
  EXPECT_EQ(d[3]["run"]["hp"], songHearts + 2);
  EXPECT_TRUE(d[4]["run"]["playing"]);
  EXPECT_EQ(d[4]["run"]["hp"], songHearts + 2);
}

TEST_F(RunChoicesSessionTest, ThePauseFormSetsTheEffectVolumeResumesAndRestartsAFreshRunOfTheSameLevel) {
  Profile(0, [] { PlayerLocalData::SetSoundsVolume(1.0f); });
  const Json pause = Steps({{{"autoplay", "off"}}, Press("BtnPause"), WaitFor("SETTING"), Wait(600)});
  const std::vector<Json> d = Session(Steps({IntoFirstSong(), kDump,                              // 0
                                             {{"autoplay", "perfect"}}, Wait(12000), pause, kDump,  // 1
                                             {{"strip", "SoundTouch"}, {"at", 0}}, Press("CloseClick"),
                                             {{"autoplay", "perfect"}}, Wait(6000), kDump,          // 2
                                             pause, Press("RestartGame"), Wait(1500), kDump,        // 3
                                             {{"autoplay", "perfect"}}, Wait(12000), kDump}));      // 4
  ASSERT_EQ(d.size(), 5u);
  const Json& start = d[0]["run"];
  ASSERT_GT(d[1]["run"]["score"].get<int>(), 0) << d[1]["run"];
  EXPECT_TRUE(Shows(d[1], "SETTING"));
  EXPECT_FALSE(d[1]["run"]["playing"]);

  // Closed: the run goes on with the next drag.
  EXPECT_FALSE(Shows(d[2], "SETTING")) << d[2]["panels"];
  EXPECT_TRUE(d[2]["run"]["playing"]);
  EXPECT_GT(d[2]["run"]["score"].get<int>(), d[1]["run"]["score"].get<int>());

  EXPECT_TRUE(d[3]["panels"].empty()) << d[3]["panels"];
  EXPECT_EQ(d[3]["level_id"], d[0]["level_id"]);
  EXPECT_EQ(d[3]["run"], start) << "the same state as a run just set up";
  EXPECT_TRUE(d[3]["result"].is_null());
  // The fresh run plays.
  EXPECT_GT(d[4]["run"]["score"].get<int>(), 0) << d[4]["run"];
  EXPECT_EQ(d[4]["run"]["hp"], start["hp"]);
  // The strip's end stored silence (what the output then plays is measured on the device by the
  // settings panel's own output test).
  EXPECT_EQ(FromProfile<float>([] { return PlayerLocalData::SoundsVolume(); }), 0.0f);
}

TEST_F(RunChoicesSessionTest, ACoinUnlockWithTooFewCoinsChangesNothingAndTheLastTickStays) {
  Profile(130);
  const std::vector<Json> d = Session(Steps({ToMenu(), Press("ShopBtnClick"), WaitFor("THEME_MAIN"), Wait(600), kDump,  // 0
                                             PressIn("UnlockBtnClick", "Theme5"), kDump,                     // 1
                                             Wait(600), Press("CloseClick"), Wait(2000), kDump,                          // 2
                                             PressIn("Select", "Theme7"), kDump, Wait(2000),                  // 3
                                             PressIn("Select", "Theme3"), kDump}));                           // 4
  ASSERT_EQ(d.size(), 5u);
  ASSERT_EQ(d[0]["themes"].size(), 6u) << d[0]["themes"];
  const Json before = d[0]["themes"];
  ASSERT_FALSE(Theme(d[0], 5)["unlocked"]);
  ASSERT_TRUE(Theme(d[0], 3)["ticked"] && Theme(d[0], 7)["ticked"]) << before;

  EXPECT_EQ(d[1]["tip"], "Lack of coins.");
  EXPECT_TRUE(Shows(d[1], "COINSHOP")) << "the way to more coins";
  EXPECT_EQ(d[1]["coins"], 130);
  EXPECT_EQ(d[1]["themes"], before);
  EXPECT_EQ(d[2]["themes"], before);
  EXPECT_FALSE(Shows(d[2], "COINSHOP"));

  EXPECT_FALSE(Theme(d[3], 7)["ticked"]);
  EXPECT_EQ(d[4]["tip"], "Choose at least 1 scene!");
  EXPECT_TRUE(Theme(d[4], 3)["ticked"]) << "the last ticked theme stays ticked";
  EXPECT_EQ(FromProfile<std::vector<int>>([] { return PlayerLocalData::GetSelectThemes(); }), std::vector<int>{3});
  EXPECT_EQ(FromProfile<int>([] { return PlayerLocalData::Coin(); }), 130);
}

}  // namespace
