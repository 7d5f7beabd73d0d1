#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/GameSessionTest.h"

namespace {

using Json = nlohmann::json;
using script::Press;
using script::Wait;

class MusicVolumeSessionTest : public GameSessionTest {
 protected:
  void SetUp() override { Prepare("temposight-volume", true); }
  static Json Strip(double at) { return {{"strip", "BgmTouch"}, {"at", at}}; }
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
                    Wait(4000), script::Dump()})}));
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
