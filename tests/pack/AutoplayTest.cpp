#include <gtest/gtest.h>

#include <future>

#include "PackFixture.h"
#include "content/AESUtils.h"
#include "content/ChildProcess.h"
#include "content/GameConfig.h"

namespace {

// Plays built-in levels with the game binary's headless autoplay, several runs at once.
class AutoplayTest : public PackFixture {
 protected:
  struct Level {
    std::string file;
    int levelId = 0;
    std::filesystem::path recordFile;
  };

  // One level per built-in level file, with the record of its own difficulty.
  std::vector<Level> BuiltinLevels(const std::string& difficulty) {
    const auto text = engine::Resources::LoadText("GameData/SongList_v2");
    EXPECT_TRUE(text);
    std::vector<Level> levels;
    for (const auto& record :
         VorniskTools::JsonText::Parse(VorniskTools::AESUtils::AESDecrypt(*text, GameConfig::aesKey()))) {
      const SongData song(record);
      if (song.Difficulty != difficulty) continue;
      Level level{song.LevelFileName(), song.LevelID, dataDir() / (std::to_string(song.LevelID) + ".json")};
      WriteFile(level.recordFile, record.dump());
      levels.push_back(level);
    }
    return levels;
  }

  nlohmann::json Play(const Level& level, const std::string& player) {
    const auto file = engine::Resources::Resolve("Level/" + level.file, {".txt", ".json", ""});
    if (!file) return {};
    const ChildResult run = RunChild({std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight", "--headless",
                                      "--autoplay", "--level-file", file->string(), "--song-record",
                                      level.recordFile.string(), "--player", player, "--seed", "1"});
    if (run.exitCode != 0) return {};
    try {
      return nlohmann::json::parse(run.out.substr(run.out.find('{')));
    } catch (const std::exception&) {
      return {};
    }
  }

  std::vector<nlohmann::json> PlayAll(const std::vector<Level>& levels, const std::string& player) {
    std::vector<std::future<nlohmann::json>> runs;
    for (const auto& l : levels)
      runs.push_back(std::async(std::launch::async, [this, &l, player] { return Play(l, player); }));
    std::vector<nlohmann::json> results;
    for (auto& r : runs) results.push_back(r.get());
    return results;
  }
};

TEST_F(AutoplayTest, PerfectPlayerWinsEveryBuiltinLevelAndTheGameCountsTheBuiltTotal) {
  const auto totals = SummaryTotals();
  // Endless levels never end by the song, so they have nothing to win.
  for (const std::string difficulty : {"normal", "hard", "online"}) {
    const auto levels = BuiltinLevels(difficulty);
    ASSERT_GE(levels.size(), 6u);
    const auto results = PlayAll(levels, "perfect");
    for (size_t i = 0; i < levels.size(); ++i) {
      const auto& r = results[i];
      ASSERT_TRUE(r.is_object()) << levels[i].file << " did not play";
      EXPECT_TRUE(r.at("won").get<bool>()) << levels[i].file << ": " << r.dump();
      EXPECT_EQ(r.at("stars").get<int>(), 3) << levels[i].file;
      EXPECT_EQ(r.at("total_score").get<int>(), totals.at(levels[i].file)) << levels[i].file;
      // The total is what a perfect run scores, multi-hit repeats included.
      EXPECT_EQ(r.at("score").get<int>(), r.at("total_score").get<int>()) << levels[i].file;
    }
  }
}

// An endless run has no end to reach; the perfect player keeps up as the loops speed up.
TEST_F(AutoplayTest, PerfectPlayerLastsThreeFasterEndlessLoopsWithoutAMiss) {
  const auto levels = BuiltinLevels("endless");
  ASSERT_GE(levels.size(), 6u);
  const auto results = PlayAll(levels, "perfect");
  for (size_t i = 0; i < levels.size(); ++i) {
    ASSERT_TRUE(results[i].is_object()) << levels[i].file << " did not play";
    EXPECT_EQ(results[i].at("ended_by"), "max_loops") << levels[i].file << ": " << results[i].dump();
    EXPECT_EQ(results[i].at("miss").get<int>(), 0) << levels[i].file;
  }
}

TEST_F(AutoplayTest, SloppyPlayerLosesSomeHardLevels) {
  const auto levels = BuiltinLevels("hard");
  const auto results = PlayAll(levels, "sloppy");
  int lost = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    ASSERT_TRUE(results[i].is_object()) << levels[i].file << " did not play";
    if (!results[i].at("won").get<bool>()) ++lost;
  }
  EXPECT_GE(lost, 1) << "every hard level was won by the sloppy player";
}

// The other side of "not trivial": a player who misses now and then can still clear normal levels,
// so the normal charts are not out of reach.
TEST_F(AutoplayTest, SloppyPlayerWinsSomeNormalLevels) {
  const auto levels = BuiltinLevels("normal");
  const auto results = PlayAll(levels, "sloppy");
  int won = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    ASSERT_TRUE(results[i].is_object()) << levels[i].file << " did not play";
    if (results[i].at("won").get<bool>()) ++won;
  }
  EXPECT_GE(won, 1) << "no normal level was won by the sloppy player";
}

}  // namespace
