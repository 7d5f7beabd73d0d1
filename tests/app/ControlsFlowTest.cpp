/*
 * Rebinds two keys in one scripted game session, steers a run with them, and checks in a second
 * session that they were kept. Session writes the steps to a file, runs the game on it and returns
 * the parsed dumps, which the test then reads by position. Both sessions share one data folder,
 * and that is how the bindings get from the first to the second, so their order matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ScriptSteps.h"
#include "content/ChildProcess.h"

namespace {

using script::Json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
// Nothing listens there: the game starts on its built-in content at once.
const std::string kNoServer = "http://127.0.0.1:1";

class ControlsFlowTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time apart. Clearing the folder first
  // removes what an earlier process with the same id may have left, so the game starts as a new
  // player.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("temposight-controls-flow-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<Json> Session(const Json& steps) {
    const auto file = dir / "script.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the child opens it.
    std::ofstream(file) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                    "--content-url", kNoServer});
    // A fatal ASSERT cannot be used in a function that returns a value. A bad exit is only
    // recorded here, and the caller's check of the dump count stops the test.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return script::DumpLines(r.out);
  }

  std::filesystem::path dir;
};

// The button press puts the row into capture, so the key that follows becomes its binding instead
// of acting on the page.
Json Rebind(const std::string& row, const std::string& key) {
  return Json::array({script::PressIn("RebindKey", row), {{"key", key}}, script::Wait(100)});
}

// A player rebinds aiming to J and L on the controls page, plays a song (the second row: the first
// is the endless level of the song the first run won) steering with them (the
// old arrow keys no longer start the run, J does), and finds them bound after a restart.
TEST_F(ControlsFlowTest, AReboundKeySteersTheNextRunAndSurvivesARestart) {
  // Six dumps come back: the controls page before and after rebinding, the waiting run, the same
  // run after the arrow keys, the run after J, and the results. Autoplay is switched off after the
  // first win so that the scripted keys alone decide whether the second run starts.
  const std::vector<Json> first = Session(script::Steps({
      Json::array({script::Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, script::Press("StartBtnClick"),
                   {{"autoplay", "perfect"}}, script::WaitFor("GAMEOVER")}),
      script::FirstResultsToMenu(),
      Json::array({{{"autoplay", "off"}}, script::Press("SetBtnClick"), script::Wait(700), script::Press("OpenControls"),
                   script::WaitFor("CONTROLS"), script::Wait(700), script::Dump()}),
      Rebind("BindAimLeft", "j"),
      Rebind("BindAimRight", "l"),
      Json::array({script::Dump(), script::Press("CloseControls"), script::Wait(700), script::Press("CloseClick"),
                   script::Wait(700), {{"press", "BtnPlayClick"}, {"row", 1}}, {{"wait_for_run", true}},
                   script::Wait(1500),
                   // A key in the run's waiting screen: the prompt names the keys of this player.
                   {{"key", "s"}}, script::Wait(100), script::Dump(), {{"key", "left"}}, {{"key", "right"}},
                   script::Wait(300), script::Dump(), {{"key", "j"}, {"state", "down"}}, script::Wait(300),
                   {{"key", "j"}, {"state", "up"}}, script::Dump(), {{"autoplay", "good"}, {"hands", "keys"}},
                   script::WaitFor("GAMEOVER"), script::Wait(500), script::Dump()}),
  }));
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[0]["bindings"]["aim_left"]["key"], "left");
  EXPECT_EQ(first[0]["bindings"]["pause"]["button"], "start");
  // A JSON null compares equal to nullptr: no row is waiting for a key yet.
  EXPECT_EQ(first[0]["controls"]["capturing"], nullptr);
  EXPECT_EQ(first[1]["bindings"]["aim_left"]["key"], "j");
  EXPECT_EQ(first[1]["bindings"]["aim_right"]["key"], "l");
  EXPECT_EQ(first[1]["controls"]["message"], "Aim right: L");

  const Json& waiting = first[2]["run"];
  ASSERT_TRUE(waiting.is_object()) << first[2].dump();
  EXPECT_FALSE(waiting["playing"].get<bool>());
  EXPECT_EQ(waiting["start_prompt"], "Press J or L to start");
  EXPECT_FALSE(first[3]["run"]["playing"].get<bool>()) << "the arrow keys no longer aim";
  EXPECT_TRUE(first[4]["run"]["playing"].get<bool>()) << "J starts the run";
  EXPECT_TRUE(first[4]["run"]["start_prompt"].is_null());

  const Json& result = first[5]["result"];
  ASSERT_TRUE(result.is_object()) << first[5].dump();
  EXPECT_TRUE(result["won"].get<bool>());
  const int perfect = result["perfect"].get<int>();
  // More than four in five judged notes must be perfect. With 10 cool and 2 miss the limit is 48,
  // so 49 perfect pass and 48 fail.
  EXPECT_GT(perfect, 4 * (result["cool"].get<int>() + result["miss"].get<int>())) << result.dump();

  const std::vector<Json> second = Session(script::Steps({script::ToMenu(), Json::array({script::Dump()})}));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["bindings"]["aim_left"]["key"], "j");
  EXPECT_EQ(second[0]["bindings"]["aim_right"]["key"], "l");
  // An action that was not rebound still has its key after the restart.
  EXPECT_EQ(second[0]["bindings"]["back"]["key"], "escape");
}

}  // namespace
