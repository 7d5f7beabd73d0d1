#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/GameSessionTest.h"
#include "app/ScriptSteps.h"
#include "content/GameConfig.h"

namespace {

using Json = nlohmann::json;
using script::Dump;
using script::Press;
using script::PressIn;
using script::Steps;
using script::ToMenu;
using script::Wait;
using script::WaitFor;

// The results of whole runs played through the menu by headless sessions of the game binary, on
// the second song (the first, "Windfall", brings the theme trial offer over its results).
class ResultsFlowTest : public GameSessionTest {
 protected:
  void SetUp() override { Prepare("temposight-results", true); }
};

// The mean and standard deviation of the dumped hit errors, as the dump's own members give them.
void ExpectErrorFigures(const Json& result) {
  const Json& errors = result["hit_errors_ms"];
  ASSERT_TRUE(errors.is_array()) << result.dump();
  const int judged = result["perfect"].get<int>() + result["cool"].get<int>();
  // One per contact: a multi-hit note's repeats are judged without a contact of their own.
  EXPECT_LE(static_cast<int>(errors.size()), judged);
  if (errors.empty()) {
    EXPECT_TRUE(result["hit_error_mean_ms"].is_null());
    EXPECT_TRUE(result["hit_error_spread_ms"].is_null());
    return;
  }
  double sum = 0.0;
  for (const Json& e : errors) sum += e.get<int>();
  const double mean = sum / static_cast<double>(errors.size());
  double squares = 0.0;
  for (const Json& e : errors) squares += (e.get<int>() - mean) * (e.get<int>() - mean);
  EXPECT_NEAR(result["hit_error_mean_ms"].get<double>(), mean, 0.006);
  EXPECT_NEAR(result["hit_error_spread_ms"].get<double>(), std::sqrt(squares / static_cast<double>(errors.size())), 0.006);
}

TEST_F(ResultsFlowTest, AWonRunsResultsCarryItsFiguresAndAgainStartsTheSameLevelAnew) {
  const auto dumps = Session(Steps({ToMenu(),
                                    Json::array({{{"autoplay", "good"}},
                                                 {{"press", "BtnPlayClick"}, {"row", 1}},
                                                 WaitFor("GAMEOVER"), Wait(600), Dump(),
                                                 // Opened, and before the rating prompt comes over the results.
                                                 Press("GameAgain"),
                                                 {{"wait_for_run", true}, {"timeout_ms", 60000}}, Dump(),
                                                 WaitFor("GAMEOVER"), Dump()})}));
  ASSERT_EQ(dumps.size(), 3u);
  const Json& first = dumps[0]["result"];
  ASSERT_TRUE(first.is_object()) << dumps[0].dump();
  EXPECT_TRUE(first["won"].get<bool>()) << first.dump();
  EXPECT_EQ(first["verdict"], "Cleared");
  EXPECT_EQ(first["best"], 0) << "the level had never been played";
  EXPECT_EQ(first["new_best"], first["score"].get<int>() > 0);
  ASSERT_GT(first["hit_errors_ms"].size(), 0u);
  ExpectErrorFigures(first);
  const int perfect = first["perfect"], cool = first["cool"], miss = first["miss"];
  ASSERT_TRUE(first["accuracy"].is_number());
  EXPECT_DOUBLE_EQ(first["accuracy"].get<double>(), (perfect + 0.5 * cool) / (perfect + cool + miss));

  // "Again": the same level set up anew, the results gone, the last result standing.
  const Json& again = dumps[1];
  EXPECT_EQ(again["level_id"], dumps[0]["level_id"]);
  EXPECT_TRUE(again["panels"].empty()) << again["panels"];
  ASSERT_TRUE(again["run"].is_object());
  EXPECT_LT(again["run"]["track_ms"].get<int>(), first["track_ms"].get<int>()) << "a new run from the start";
  EXPECT_EQ(again["result"], first);

  // The second run's results know the first one's score as the level's best.
  const Json& second = dumps[2]["result"];
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["level_id"], first["level_id"]);
  EXPECT_EQ(second["best"], first["score"]);
  EXPECT_EQ(second["new_best"], second["score"].get<int>() > first["score"].get<int>());
  ExpectErrorFigures(second);
}

TEST_F(ResultsFlowTest, ALostRunWhoseReviveIsRefusedSaysFailed) {
  const Json drag = {{"drag", {0, -300, 60, -300}}, {"ms", 200}};
  const auto dumps = Session(Steps({ToMenu(),
                                    Json::array({{{"autoplay", "off"}},
                                                 {{"press", "BtnPlayClick"}, {"row", 1}},
                                                 Wait(4000), drag,
                                                 {{"wait_for", "REVIVE"}, {"timeout_ms", 120000}},
                                                 // "No, thanks" comes once the offer's time has run out.
                                                 Wait(static_cast<int>(GameConfig::reviveTime * 1000.0f) + 500),
                                                 PressIn("CancelClick", "RevivePanel"),
                                                 WaitFor("GAMEOVER"), Wait(600), Dump()})}));
  ASSERT_EQ(dumps.size(), 1u);
  const Json& result = dumps[0]["result"];
  ASSERT_TRUE(result.is_object()) << dumps[0].dump();
  EXPECT_FALSE(result["won"].get<bool>());
  EXPECT_EQ(result["ended_by"], "hp");
  EXPECT_EQ(result["verdict"], "Failed");
  EXPECT_GT(result["miss"].get<int>(), 0);
  ExpectErrorFigures(result);
  EXPECT_EQ(dumps[0]["panels"], Json::array({"GAMEOVER"})) << "the revive offer is gone";
}

}  // namespace
