#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "content/CatalogueLevel.h"
#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/io/FileSystem.h"
#include "gameplay/LevelFiles.h"
#include "gameplay/LevelRating.h"
#include "gameplay/LevelRatingCache.h"

namespace {

namespace fs = std::filesystem;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

class LevelRatingCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("temposight-ratings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    LevelRatingCache::SetRater({});
    fs::remove_all(dir);
  }

  // Frames until no rating is pending; the child processes run on the wall clock.
  static void Settle(engine::HeadlessRunner& runner) {
    for (int i = 0; i < 12000 && LevelRatingCache::Instance()->Pending(); ++i) {
      runner.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    runner.Step();
  }

  fs::path dir;
};

TEST_F(LevelRatingCacheTest, ALevelIsRatedOnceOffTheMainThreadKeptOnDiskAndRatedAgainWhenItChanges) {
  // The number the rating gives when run here, on the files the game plays.
  double expected = 0;
  fs::path levelFile;
  {
    std::string error;
    const auto level = CatalogueLevel::Find(1001, "", error);
    ASSERT_TRUE(level) << error;
    const auto rated = LevelRating::Rate(level->levelFile, level->songRecordFile, "", error);
    ASSERT_TRUE(rated) << error;
    expected = rated->rating;
    levelFile = level->levelFile;
  }

  const fs::path data = dir / "data";
  {
    engine::Engine engine({data, 1});
    engine::HeadlessRunner runner(engine);
    LevelRatingCache::SetRater(kGame);
    const SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(1001);
    ASSERT_NE(level, nullptr);
    LevelRatingCache* cache = LevelRatingCache::Instance();
    const int generation = cache->generation();
    EXPECT_FALSE(cache->Find(*level)) << "not known before it was rated";
    EXPECT_TRUE(cache->Pending());
    Settle(runner);
    ASSERT_FALSE(cache->Pending()) << "the rating never came";
    EXPECT_GT(cache->generation(), generation) << "rows are told to look again";
    const auto rating = cache->Find(*level);
    ASSERT_TRUE(rating);
    EXPECT_DOUBLE_EQ(*rating, expected);

    // An endless level never ends; it shows the number of the hard level whose notes it loops.
    SongDataPtr hard, endless;
    for (const SongDataPtr& l : DataManager::Instance()->GetLevelListBySongID(level->SongID)) {
      if (l->Difficulty == SongDifficulty::Hard) hard = l;
      if (l->Difficulty == SongDifficulty::Endless) endless = l;
    }
    ASSERT_TRUE(hard && endless);
    EXPECT_FALSE(cache->Find(*endless));
    Settle(runner);
    const auto endlessRating = cache->Find(*endless);
    const auto hardRating = cache->Find(*hard);
    ASSERT_TRUE(endlessRating && hardRating);
    EXPECT_DOUBLE_EQ(*endlessRating, *hardRating);
    EXPECT_GT(*hardRating, expected) << "the hard level rates above the normal one";
  }

  // A later start reads the number from the data folder without rating anything.
  LevelRatingCache::SetRater({});
  {
    engine::Engine engine({data, 1});
    engine::HeadlessRunner runner(engine);
    const SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(1001);
    const auto rating = LevelRatingCache::Instance()->Find(*level);
    ASSERT_TRUE(rating);
    EXPECT_DOUBLE_EQ(*rating, expected);
    EXPECT_FALSE(LevelRatingCache::Instance()->Pending());

  }

  // A downloaded level of that name (the same notes as plain text, so other bytes) is another
  // level: it is rated anew, to the same number.
  {
    engine::Engine engine({data, 1});
    engine::HeadlessRunner runner(engine);
    LevelRatingCache::SetRater(kGame);
    const SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(1001);
    const auto builtIn = engine::FileSystem::ReadText(levelFile);
    ASSERT_TRUE(builtIn);
    const fs::path downloaded = GameConfig::songLevelPatch() + level->LevelFileName() + ".json";
    ASSERT_TRUE(engine::FileSystem::CreateDirectories(downloaded.parent_path()));
    ASSERT_TRUE(engine::FileSystem::WriteAtomic(downloaded, LevelFiles::Plaintext(*builtIn)));
    LevelRatingCache* cache = LevelRatingCache::Instance();
    EXPECT_FALSE(cache->Find(*level));
    Settle(runner);
    const auto rating = cache->Find(*level);
    ASSERT_TRUE(rating);
    EXPECT_DOUBLE_EQ(*rating, expected);
  }
}

}  // namespace
