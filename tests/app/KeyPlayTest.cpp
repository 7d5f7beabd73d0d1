#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "content/ChildProcess.h"
#include "gameplay/ReplayLibrary.h"

namespace {

const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

// A new player's first level from a fresh profile, driven by keys only: Enter accepts the terms,
// Down puts the focus on the title's start button, Enter starts the run; then `play` plays it.
// With `replayed`, the run's recording is played back headless too and its result put there.
nlohmann::json FirstLevelBy(const std::filesystem::path& dir, const nlohmann::json& play,
                            nlohmann::json* replayed = nullptr) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "data");
  nlohmann::json steps = nlohmann::json::array(
      {{{"wait_ms", 2500}}, {{"key", "enter"}}, {{"wait_ms", 300}}, {{"key", "down"}}, {{"dump", true}},
       {{"key", "enter"}}});
  for (const auto& step : play) steps.push_back(step);
  for (const auto& step : nlohmann::json::array(
           {{{"wait_for", "GAMEOVER"}, {"timeout_ms", 400000}}, {{"wait_ms", 3500}}, {{"dump", true}}})) {
    steps.push_back(step);
  }
  std::ofstream(dir / "script.json") << steps.dump();
  // Nothing listens on this port: the game plays offline on its built-in lists.
  const ChildResult run = RunChild({kGame, "--headless", "--script", (dir / "script.json").string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", "http://127.0.0.1:9"});
  if (replayed) {
    const auto runs = ReplayLibrary::Runs(dir / "data");
    EXPECT_EQ(runs.size(), 1u);
    if (!runs.empty()) {
      const ChildResult back =
          RunChild({kGame, "--replay", runs.back().string(), "--headless", "--data-dir", (dir / "data").string()});
      EXPECT_EQ(back.exitCode, 0) << back.out;
      *replayed = nlohmann::json::parse(back.out, nullptr, false);
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  nlohmann::json dumps = nlohmann::json::array();
  size_t at = 0;
  while (at < run.out.size()) {
    const size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.front() == '{') dumps.push_back(nlohmann::json::parse(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return dumps;
}

TEST(KeyPlayTest, TheGoodPlayerSteeringByKeysWinsTheFirstLevelAsWellAsWithAFingerAndItsReplayAgrees) {
  const auto base = std::filesystem::temp_directory_path() / ("temposight-keys-" + std::to_string(::getpid()));
  nlohmann::json replayed;
  const auto keys = FirstLevelBy(base / "keys", {{{"autoplay", "good"}, {"hands", "keys"}}}, &replayed);
  const auto finger = FirstLevelBy(base / "finger", {{{"autoplay", "good"}}});
  // The same start, and one push to begin, but nobody steering: the sight stays where it began.
  const auto still = FirstLevelBy(base / "still", {{{"wait_ms", 3000}}, {{"key", "right"}}});
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(finger.size(), 2u);
  ASSERT_EQ(still.size(), 2u);
  EXPECT_EQ(keys[0]["focus"], "StartBtnClick") << keys[0].dump();

  const auto& byKeys = keys[1]["result"];
  const auto& byFinger = finger[1]["result"];
  const auto& standing = still[1]["result"];
  ASSERT_TRUE(byKeys.is_object()) << keys[1].dump();
  EXPECT_EQ(byKeys["level_id"], 1001);
  EXPECT_FALSE(byKeys["first_play"].get<bool>()) << "hit points count: the run could be lost";
  EXPECT_TRUE(byKeys["won"].get<bool>());
  EXPECT_EQ(byKeys["miss"], byFinger["miss"]);
  EXPECT_LE(byKeys["bombs_hit"].get<int>(), byFinger["bombs_hit"].get<int>());
  EXPECT_GE(byKeys["perfect"].get<int>() * 10, byFinger["perfect"].get<int>() * 9)
      << "keys aim nearly as close as a finger";
  // Steering is what makes the Perfects: the wide hit volume alone gives Cools.
  EXPECT_LT(standing["perfect"].get<int>() * 2, byKeys["perfect"].get<int>()) << standing.dump();

  // The keys' aiming reached the recording: played back, the run comes out the same.
  ASSERT_TRUE(replayed.is_object());
  for (const char* key : {"level_id", "won", "score", "max_combo", "perfect", "cool", "miss", "bombs_hit", "track_ms"}) {
    EXPECT_EQ(replayed[key], byKeys[key]) << key;
  }
}

}  // namespace
