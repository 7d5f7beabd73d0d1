#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "player/PlayerLocalData.h"

namespace {

using Json = nlohmann::json;
using script::Press;
using script::Wait;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

class MusicVolumeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-volume");
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<Json> Session(const Json& steps) {
    const auto file = dir / "script.json";
    std::ofstream(file) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", file.string(), "--data-dir", (dir / "data").string(),
                                    "--content-url", "http://127.0.0.1:9"},
                                   {}, false);  // standard output alone: a log line could cut a dump line
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    return script::DumpLines(r.out);
  }
  static Json Strip(double at) { return {{"strip", "BgmTouch"}, {"at", at}}; }

  std::filesystem::path dir;
};

// Turned down in the menu's settings, the music of the run plays at that volume; turned up from
// the pause form mid-run it changes at once, and stays so when the run goes on.
TEST_F(MusicVolumeSessionTest, TheMusicSettingReachesTheRunsMusicFromTheMenuAndMidRun) {
  const Json drag = {{"drag", {0, -300, 60, -300}}, {"ms", 200}};
  const auto dumps = Session(script::Steps(
      {script::ToMenu(),
       Json::array({Press("SetBtnClick"), Wait(600), Strip(0.2), Press("CloseClick"), Wait(600),
                    Json{{"press", "BtnPlayClick"}, {"row", 0}}, Wait(4000), drag, Wait(2000), script::Dump(),
                    Press("BtnPause"), Wait(600), Strip(0.9), script::Dump(), Press("CloseClick"), Wait(600), drag,
                    Wait(1000), script::Dump()})}));
  ASSERT_EQ(dumps.size(), 3u);
  const double expected[] = {0.2, 0.9, 0.9};
  for (size_t i = 0; i < dumps.size(); ++i) {
    ASSERT_TRUE(dumps[i]["run"].is_object()) << i;
    ASSERT_TRUE(dumps[i]["run"]["music_volume"].is_number()) << dumps[i]["run"].dump();
    EXPECT_NEAR(dumps[i]["run"]["music_volume"].get<double>(), expected[i], 0.01) << i;
  }
  EXPECT_TRUE(dumps[0]["run"]["playing"].get<bool>());
  EXPECT_FALSE(dumps[1]["run"]["playing"].get<bool>()) << "paused under the form";
  EXPECT_TRUE(dumps[2]["run"]["playing"].get<bool>());
}

}  // namespace
