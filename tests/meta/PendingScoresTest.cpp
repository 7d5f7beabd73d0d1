#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/io/FileSystem.h"
#include "meta/PendingScores.h"

namespace {

// The store on a folder of this test only; each check reads the folder again, as the next start does.
class PendingScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = engine::FileSystem::CreateTemporaryDirectory("pending-scores") / "boards";
    ASSERT_FALSE(folder.parent_path().empty());
  }
  void TearDown() override { engine::FileSystem::RemoveAll(folder.parent_path()); }

  static PendingScore Score(const std::string& user, int level, int score) {
    PendingScore e;
    e.userId = user;
    e.levelId = level;
    e.score = score;
    e.replay = "{\"format\":1,\"level_id\":" + std::to_string(level) + "}";
    return e;
  }
  // (user, level, score) of what the next start reads, in order.
  struct Kept {
    std::string user;
    int level;
    int score;
    bool operator==(const Kept&) const = default;
  };
  std::vector<Kept> Reread() const {
    PendingScores again(folder);
    again.Load();
    std::vector<Kept> out;
    for (const PendingScore& e : again.entries()) out.push_back({e.userId, e.levelId, e.score});
    return out;
  }
  size_t FilesOnDisk() const {
    return engine::FileSystem::IsDirectory(folder) ? engine::FileSystem::ListFiles(folder).size() : 0;
  }

  std::filesystem::path folder;
};

TEST_F(PendingScoresTest, OnlyEachPlayersBestOfALevelWaitsAndSurvivesARestart) {
  PendingScores store(folder);
  store.Load();
  EXPECT_TRUE(store.entries().empty()) << "no folder yet: nothing waits";
  const struct {
    PendingScore add;
    bool kept;
  } steps[] = {
      {Score("7", 1002, 15000), true},
      {Score("7", 1002, 14000), false},  // under the waiting one
      {Score("7", 1002, 15000), false},  // the same: would be a second best
      {Score("7", 1003, 9000), true},    // another level
      {Score("8", 1002, 12000), true},   // another player
      {Score("", 1002, 11000), true},    // played before the account was known
      {Score("7", 1002, 16000), true},   // better: replaces the first
  };
  for (const auto& s : steps) EXPECT_EQ(store.Add(s.add), s.kept) << s.add.userId << " " << s.add.score;
  const std::vector<Kept> expected = {{"7", 1003, 9000}, {"8", 1002, 12000}, {"", 1002, 11000}, {"7", 1002, 16000}};
  EXPECT_EQ(Reread(), expected);
  EXPECT_EQ(FilesOnDisk(), expected.size()) << "a replaced score's file is gone";
  // The replay text comes back whole.
  PendingScores again(folder);
  again.Load();
  ASSERT_EQ(again.entries().size(), 4u);
  EXPECT_EQ(again.entries().back().replay, Score("7", 1002, 0).replay);

  // Answered, adopted: the folder follows.
  store.Remove(store.entries().front().fileName);
  store.AdoptUser(store.entries()[1].fileName, "9");
  EXPECT_EQ(Reread(), (std::vector<Kept>{{"8", 1002, 12000}, {"9", 1002, 11000}, {"7", 1002, 16000}}));
}

TEST_F(PendingScoresTest, SendsWithoutAnAnswerAndTooManyWaitingAreBoundedAndCounted) {
  PendingScores store(folder);
  store.Load();
  ASSERT_TRUE(store.Add(Score("7", 1002, 100)));
  const std::string file = store.entries().front().fileName;
  for (int i = 1; i < PendingScores::kMaxAttempts; ++i) {
    EXPECT_FALSE(store.CountFailure(file)) << i;
    // The count survives a restart: a score that never gets through is not sent for ever.
    PendingScores again(folder);
    again.Load();
    ASSERT_EQ(again.entries().size(), 1u);
    EXPECT_EQ(again.entries().front().attempts, i);
  }
  EXPECT_TRUE(store.CountFailure(file)) << "given up";
  EXPECT_TRUE(store.entries().empty());
  EXPECT_EQ(FilesOnDisk(), 0u);

  // More levels than are kept: the oldest go, the newest stay.
  const int extra = 3;
  for (int i = 0; i < static_cast<int>(PendingScores::kMaxEntries) + extra; ++i) {
    ASSERT_TRUE(store.Add(Score("7", 2000 + i, 10 * (i + 1))));
  }
  const std::vector<Kept> kept = Reread();
  ASSERT_EQ(kept.size(), PendingScores::kMaxEntries);
  EXPECT_EQ(kept.front().level, 2000 + extra);
  EXPECT_EQ(kept.back().level, 2000 + static_cast<int>(PendingScores::kMaxEntries) + extra - 1);
  EXPECT_EQ(FilesOnDisk(), PendingScores::kMaxEntries);
}

TEST_F(PendingScoresTest, AFileThatDoesNotReadIsRemovedAndTheOthersStay) {
  PendingScores store(folder);
  store.Load();
  ASSERT_TRUE(store.Add(Score("7", 1002, 500)));
  const struct {
    const char* name;
    std::string text;
  } damaged[] = {
      {"score-000050.json", "{\"user_id\":\"7\",\"level_id\":1002"},  // cut off
      {"score-000051.json", "[1,2,3]"},
      {"score-000052.json", "{\"user_id\":7,\"level_id\":1002,\"score\":5,\"replay\":\"{}\"}"},
      {"score-000053.json", "{\"user_id\":\"7\",\"level_id\":1002,\"score\":-5,\"replay\":\"{}\"}"},
      {"score-000054.json", "{\"user_id\":\"7\",\"level_id\":0,\"score\":5,\"replay\":\"{}\"}"},
      {"score-000055.json", "{\"user_id\":\"7\",\"level_id\":1004,\"score\":5}"},
  };
  for (const auto& d : damaged) ASSERT_TRUE(engine::FileSystem::WriteAtomic(folder / d.name, d.text));
  // Not one of the store's files: left alone.
  ASSERT_TRUE(engine::FileSystem::WriteAtomic(folder / "notes.txt", "mine"));
  EXPECT_EQ(Reread(), (std::vector<Kept>{{"7", 1002, 500}}));
  for (const auto& d : damaged) EXPECT_FALSE(engine::FileSystem::Exists(folder / d.name)) << d.name;
  EXPECT_TRUE(engine::FileSystem::Exists(folder / "notes.txt"));
}

}  // namespace
