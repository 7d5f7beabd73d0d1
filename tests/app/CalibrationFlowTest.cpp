/*
 * Runs the game binary headless through scripted sessions and checks that timing settings survive
 * a restart. Each session writes its steps to a script file, runs the game as a child process and
 * gets back the dumps the game printed, in script order. Both sessions of the test share one data
 * directory, so what the second shows beyond a fresh profile must have been stored by the first.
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

class CalibrationFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // profile.
    dir = std::filesystem::temp_directory_path() / ("temposight-calibration-flow-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<Json> Session(const Json& steps) {
    const auto file = dir / "script.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the child reads it.
    std::ofstream(file) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                    "--content-url", kNoServer});
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value; callers check the number of dumps before indexing them.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return script::DumpLines(r.out);
  }

  std::filesystem::path dir;
};

bool Shown(const Json& dump, const std::string& panel) {
  for (const Json& p : dump["panels"]) {
    if (p == panel) return true;
  }
  return false;
}

// A new player opens the timing screen from the menu's settings, taps along until it is done,
// closes it and switches reduced flashes on; the next start of the game keeps both.
TEST_F(CalibrationFlowTest, TheOffsetFoundOnTheTimingScreenIsKeptInTheProfile) {
  Json taps = Json::array();
  for (int i = 0; i < 20; ++i) {
    // A drag that ends where it began is a tap held for 20 ms; with the 480 ms wait after it, taps
    // start about 500 ms apart.
    taps.push_back({{"drag", {0, 185, 0, 185}}, {"ms", 20}});
    taps.push_back(script::Wait(480));
  }
  const std::vector<Json> first = Session(script::Steps({
      // The first play of a new profile comes first.
      Json::array({script::Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, script::Press("StartBtnClick"),
                   {{"autoplay", "perfect"}}, script::WaitFor("GAMEOVER")}),
      script::FirstResultsToMenu(),
      Json::array({{{"autoplay", "off"}}}),
      Json::array({script::Press("SetBtnClick"), script::Wait(700), script::Dump(), script::Press("OpenCalibration"),
                   script::WaitFor("CALIBRATION"), script::Wait(700), script::Dump()}),
      taps,
      Json::array({script::Dump(), script::Press("CloseCalibration"), script::Wait(700), script::Dump(),
                   script::Press("ToggleReducedFlashes"), script::Dump()}),
  }));
  ASSERT_EQ(first.size(), 5u);
  const Json& settings = first[0];
  const Json& opened = first[1];
  const Json& tapped = first[2];
  const Json& closed = first[3];
  EXPECT_EQ(settings["play_settings"]["audio_offset_ms"], 0);
  EXPECT_EQ(settings["play_settings"]["audio_device"], "silent");
  EXPECT_TRUE(settings["calibration"].is_null());
  EXPECT_TRUE(opened["calibration"]["clicking"].get<bool>());
  EXPECT_TRUE(opened["calibration"]["taps"].empty());

  ASSERT_TRUE(tapped["calibration"].is_object()) << tapped.dump();
  EXPECT_EQ(tapped["calibration"]["taps"].size(), 20u);
  EXPECT_TRUE(tapped["calibration"]["done"].get<bool>());
  EXPECT_FALSE(tapped["calibration"]["clicking"].get<bool>());
  // The taps' timing varies from run to run, so the stored offset is compared with the screen's
  // own median, not with a fixed number.
  EXPECT_EQ(tapped["play_settings"]["audio_offset_ms"], tapped["calibration"]["median"]);

  EXPECT_FALSE(Shown(closed, "CALIBRATION"));
  EXPECT_TRUE(Shown(closed, "SETTING")) << "back on the settings it came from";
  EXPECT_FALSE(closed["play_settings"]["reduced_flashes"].get<bool>());
  EXPECT_TRUE(first[4]["play_settings"]["reduced_flashes"].get<bool>());

  // Session empties nothing, so this start finds the profile the first one left.
  const std::vector<Json> second = Session(script::Steps({script::ToMenu(), Json::array({script::Dump()})}));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["play_settings"]["audio_offset_ms"], tapped["play_settings"]["audio_offset_ms"]);
  EXPECT_TRUE(second[0]["play_settings"]["reduced_flashes"].get<bool>());
}

}  // namespace
