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

  // `heard`: the silent output stands in for speakers (the clicks can be tapped to).
  std::vector<Json> Session(const Json& steps, bool heard = true) {
    const auto file = dir / "script.json";
    std::ofstream(file) << steps.dump();
    std::vector<std::string> args{kGame, "--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                  "--content-url", kNoServer};
    if (heard) args.push_back("--silent-output-heard");
    const ChildResult r = RunChild(args);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return script::DumpLines(r.out);
  }

  std::filesystem::path dir;
};

// A new profile's first run (autoplayed), then its results, to the menu.
Json NewPlayerToMenu() {
  return script::Steps({Json::array({script::Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}},
                                     script::Press("StartBtnClick"), {{"autoplay", "perfect"}}, script::WaitFor("GAMEOVER")}),
                        script::FirstResultsToMenu(), Json::array({{{"autoplay", "off"}}})});
}

bool Shown(const Json& dump, const std::string& panel) {
  for (const Json& p : dump["panels"]) {
    if (p == panel) return true;
  }
  return false;
}

// A new player opens the timing screen from the menu's settings, taps along until it is done,
// closes it and switches reduced flashes on; the next start of the game keeps both.
TEST_F(CalibrationFlowTest, TheOffsetFoundOnTheTimingScreenIsKeptInTheProfile) {
  // One tap per click: the drag step's press, move and release take 70 ms of game time, so a tap
  // and the wait after it make the click period of 500 ms.
  // The first wait puts the taps about 30 ms after the clicks (a frame is 17 ms), as a late player's would be.
  Json taps = Json::array({script::Wait(250)});
  for (int i = 0; i < 20; ++i) {
    taps.push_back({{"drag", {0, 185, 0, 185}}, {"ms", 20}});
    taps.push_back(script::Wait(430));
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
  EXPECT_NEAR(tapped["calibration"]["median"].get<int>(), 30, 20) << "a late player";
  EXPECT_EQ(tapped["calibration"]["taps"].size(), 20u);
  EXPECT_TRUE(tapped["calibration"]["done"].get<bool>());
  EXPECT_FALSE(tapped["calibration"]["clicking"].get<bool>());
  EXPECT_EQ(tapped["play_settings"]["audio_offset_ms"], tapped["calibration"]["median"]);
  EXPECT_EQ(tapped["calibration"]["verdict"], "set");
  EXPECT_TRUE(tapped["calibration"]["sound_output"].get<bool>());
  EXPECT_LE(tapped["calibration"]["spread_ms"].get<int>(), 60);
  EXPECT_TRUE(tapped["calibration"]["refusal"].is_null());

  EXPECT_FALSE(Shown(closed, "CALIBRATION"));
  EXPECT_TRUE(Shown(closed, "SETTING")) << "back on the settings it came from";
  EXPECT_FALSE(closed["play_settings"]["reduced_flashes"].get<bool>());
  EXPECT_TRUE(first[4]["play_settings"]["reduced_flashes"].get<bool>());

  const std::vector<Json> second = Session(script::Steps({script::ToMenu(), Json::array({script::Dump()})}));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["play_settings"]["audio_offset_ms"], tapped["play_settings"]["audio_offset_ms"]);
  EXPECT_TRUE(second[0]["play_settings"]["reduced_flashes"].get<bool>());
}

// Without a sound output (the silent device as it is) the screen measures nothing: no clicks,
// taps ignored; the typed offset is stored and kept over a restart.
TEST_F(CalibrationFlowTest, WithoutASoundOutputNothingIsMeasuredButATypedOffsetIsKept) {
  Json taps = Json::array();
  for (int i = 0; i < 22; ++i) {
    taps.push_back({{"drag", {0, 185, 0, 185}}, {"ms", 20}});
    taps.push_back(script::Wait(480));
  }
  const std::vector<Json> first = Session(
      script::Steps({NewPlayerToMenu(),
                     Json::array({script::Press("SetBtnClick"), script::Wait(700), script::Press("OpenCalibration"),
                                  script::WaitFor("CALIBRATION"), script::Wait(700)}),
                     taps,
                     Json::array({script::Dump(), script::Press("TypeAudioOffset"), {{"type", "-23"}, {"submit", true}},
                                  script::Wait(100), script::Dump()})}),
      false);
  ASSERT_EQ(first.size(), 2u);
  const Json& tapped = first[0]["calibration"];
  ASSERT_TRUE(tapped.is_object()) << first[0].dump();
  EXPECT_EQ(tapped["verdict"], "no_output");
  EXPECT_FALSE(tapped["sound_output"].get<bool>());
  EXPECT_FALSE(tapped["clicking"].get<bool>());
  EXPECT_TRUE(tapped["taps"].empty());
  EXPECT_EQ(first[0]["play_settings"]["audio_offset_ms"], 0);
  EXPECT_EQ(first[1]["play_settings"]["audio_offset_ms"], -23);

  const std::vector<Json> second = Session(script::Steps({script::ToMenu(), Json::array({script::Dump()})}), false);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["play_settings"]["audio_offset_ms"], -23);
}

}  // namespace
