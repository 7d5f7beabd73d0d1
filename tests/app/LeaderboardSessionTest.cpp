#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/GameSessionTest.h"

namespace {

using Json = nlohmann::json;
using script::Press;
using script::PressIn;
using script::Wait;
using script::WaitFor;

// The leaderboards a player meets, played by headless sessions of the game binary.
class LeaderboardSessionTest : public GameSessionTest {
 protected:
  void SetUp() override { Prepare("temposight-boards", false); }
};

// A new player's first run, played perfectly, then a built-in level played sloppily: each results
// panel shows the player's place on that level's own board, whose scores come from what a perfect
// run of the level scores.
TEST_F(LeaderboardSessionTest, APerfectRunPlacesInTheTopTenAndASloppyOneFarDown) {
  const auto dumps = Session(script::Steps(
      {Json::array({Wait(2500), Json{{"press", "AcceptTouch"}, {"optional", true}}, Press("StartBtnClick"),
                    Json{{"autoplay", "perfect"}}, WaitFor("GAMEOVER"), Wait(1000), script::Dump()}),
       script::FirstResultsToMenu(),
       Json::array({Json{{"autoplay", "sloppy"}}, Json{{"press", "BtnPlayClick"}, {"row", 1}}, WaitFor("GAMEOVER"),
                    Wait(1000), script::Dump()})}));
  ASSERT_EQ(dumps.size(), 2u);
  for (const Json& d : dumps) {
    ASSERT_TRUE(d["board"].is_object()) << d.dump();
    ASSERT_TRUE(d["result"].is_object());
    const Json& board = d["board"];
    EXPECT_EQ(board["level_id"], d["result"]["level_id"]) << "the board of the level just played";
    // No generated entry reaches a perfect run; the lowest lies near half of it.
    const int perfect = d["result"]["total_score"].get<int>();
    EXPECT_LE(board["highest"].get<int>(), std::max(perfect, d["result"]["score"].get<int>()));
    EXPECT_GE(board["lowest"].get<int>(), perfect / 2 - 10);
    EXPECT_LT(board["lowest"].get<int>(), perfect * 6 / 10);
  }
  const Json& perfect = dumps[0];
  EXPECT_EQ(perfect["result"]["score"], perfect["result"]["total_score"]) << "a perfect run scores the total";
  ASSERT_TRUE(perfect["board"]["results_place"].is_number());
  EXPECT_GE(perfect["board"]["results_place"].get<int>(), 1);
  EXPECT_LE(perfect["board"]["results_place"].get<int>(), 10);

  const Json& sloppy = dumps[1];
  ASSERT_LT(sloppy["result"]["score"].get<int>(), sloppy["result"]["total_score"].get<int>());
  ASSERT_TRUE(sloppy["board"]["results_place"].is_number());
  const int place = sloppy["board"]["results_place"].get<int>();
  EXPECT_TRUE(place == 0 || place > 20) << "a sloppy run at place " << place << ": " << sloppy["result"].dump();
}

// The daily challenge's leaderboard button opens the board of today's song; its arrows step to the
// song's other levels, which the daily list holds (not the catalogue).
TEST_F(LeaderboardSessionTest, TheChallengeBoardsArrowsReachTheDailySongsLevels) {
  const auto dumps = Session(script::Steps(
      {Json::array({Wait(2500), Json{{"press", "AcceptTouch"}, {"optional", true}}, Press("StartBtnClick"),
                    Json{{"autoplay", "perfect"}}, WaitFor("GAMEOVER"), Wait(1000)}),
       script::FirstResultsToMenu(),
       Json::array({Press("DailySongBtnClick"), WaitFor("CHALLENGE"), Wait(600), Press("BtnRankClick"),
                    WaitFor("RANK"), Wait(600), script::Dump(), Press("RightRankClick"), Wait(300), script::Dump(),
                    Press("LeftRankClick"), Wait(300), script::Dump()})}));
  ASSERT_EQ(dumps.size(), 3u);
  std::vector<int> shown;
  for (const Json& d : dumps) {
    ASSERT_TRUE(d["board"].is_object()) << d.dump();
    ASSERT_TRUE(d["board"]["panel_level_id"].is_number()) << d["board"].dump();
    shown.push_back(d["board"]["panel_level_id"].get<int>());
    EXPECT_EQ(d["board"]["level_id"], d["board"]["panel_level_id"]) << "each level shows its own board";
  }
  EXPECT_NE(shown[1], shown[0]) << "the right arrow moved to another level";
  EXPECT_EQ(shown[1] % 1000, shown[0] % 1000) << "of the same song";
  EXPECT_EQ(shown[2], shown[0]) << "and the left arrow back";
}

}  // namespace
