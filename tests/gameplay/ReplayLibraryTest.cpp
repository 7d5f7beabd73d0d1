#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "gameplay/ReplayFile.h"
#include "gameplay/ReplayLibrary.h"

namespace {

ReplayData StoredRun(int level, int score) {
  ReplayData d;
  d.version = "1";
  d.levelId = level;
  d.levelHash = "0123456789abcdef0123456789abcdef";
  d.random = {1, 2, 3, 4};
  d.score = score;
  return d;
}

TEST(ReplayLibraryTest, KeepsTheLastRunsAndTheBestOfEveryLevel) {
  const auto dir = std::filesystem::temp_directory_path() / ("temposight-replays-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // Run n (1-based) of level 1001 or 1002; the best of 1001 is run 2, of 1002 run 3 (tied by run 5,
  // which comes later and does not replace it), of 1003 its only run 4.
  auto scoreOf = [](int n) { return n == 2 ? 90000 : n == 3 || n == 5 ? 80000 : 1000 + n; };
  auto levelOf = [](int n) { return n == 4 ? 1003 : n % 2 == 0 ? 1001 : 1002; };
  for (int n = 1; n <= 30; ++n) {
    if (n == 6) {
      // A damaged file among them is pruned like any old run.
      std::ofstream(ReplayLibrary::Folder(dir) / "run-000006.replay") << "{broken";
      continue;
    }
    ASSERT_TRUE(ReplayLibrary::Add(dir, StoredRun(levelOf(n), scoreOf(n)))) << n;
  }
  std::ofstream(ReplayLibrary::Folder(dir) / "notes.txt") << "not ours";
  ReplayLibrary::Prune(dir);

  std::set<int> kept;
  for (const auto& file : ReplayLibrary::Runs(dir)) {
    std::string error;
    const auto replay = ReplayFile::Read(file, error);
    ASSERT_TRUE(replay) << file << ": " << error;
    kept.insert(std::stoi(file.filename().string().substr(4, 6)));
  }
  std::set<int> expected = {2, 3, 4};
  for (int n = 11; n <= 30; ++n) expected.insert(n);
  EXPECT_EQ(kept, expected);
  EXPECT_TRUE(std::filesystem::exists(ReplayLibrary::Folder(dir) / "notes.txt")) << "other files are left alone";
  std::filesystem::remove_all(dir);
}

}  // namespace
