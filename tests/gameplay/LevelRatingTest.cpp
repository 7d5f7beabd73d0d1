/*
 * Scores made-up sets of runs and compares the results, without playing a level. Only the order of
 * the scores is checked, so the formula's constants may change as long as harder outcomes still
 * rate higher.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/LevelRating.h"

namespace {

using Run = LevelRating::Run;

// Three seeds of each player on a two-minute level of 200 notes, every run won without a miss.
std::vector<Run> CleanRuns(int notes = 200) {
  std::vector<Run> runs;
  for (const char* player : LevelRating::kPlayers)
    for (uint64_t seed = 1; seed <= 3; ++seed) runs.push_back({player, seed, true, notes, 0, 120000, 1.0});
  return runs;
}

// The `player`'s runs lost at `progress` of the level, with `misses` each.
std::vector<Run> Losing(std::vector<Run> runs, const std::string& player, double progress, int misses) {
  for (auto& r : runs) {
    // A name that matches no player leaves the runs unchanged, and the strict comparisons in the
    // tests would then fail on equal scores.
    if (r.player != player) continue;
    r.won = progress >= 1.0;
    r.progress = progress;
    // Time and judged notes shrink together, so the pace stays the same: at 0.8, 200 notes in
    // 120000 ms become 160 in 96000 ms.
    r.trackMs = static_cast<int>(120000 * progress);
    r.judged = static_cast<int>(r.judged * progress);
    r.miss = misses;
  }
  return runs;
}

}  // namespace

TEST(LevelRatingTest, RisesWithThePaceOfTheNotes) {
  // Both levels last two minutes, so this compares 1.25 with 2.5 notes a second.
  EXPECT_LT(LevelRating::Score(CleanRuns(150)), LevelRating::Score(CleanRuns(300)));
}

TEST(LevelRatingTest, RisesWhenAPlayerLosesAndTheMoreTheEarlierAndTheBetterThePlayer) {
  const double clean = LevelRating::Score(CleanRuns());
  const double sloppyLate = LevelRating::Score(Losing(CleanRuns(), "sloppy", 0.8, 4));
  const double sloppyEarly = LevelRating::Score(Losing(CleanRuns(), "sloppy", 0.3, 4));
  const double goodEarly = LevelRating::Score(Losing(CleanRuns(), "good", 0.3, 4));
  const double perfectEarly = LevelRating::Score(Losing(CleanRuns(), "perfect", 0.3, 4));
  EXPECT_LT(clean, sloppyLate);
  EXPECT_LT(sloppyLate, sloppyEarly);
  EXPECT_LT(sloppyEarly, goodEarly);
  EXPECT_LT(goodEarly, perfectEarly);
}

TEST(LevelRatingTest, TheSloppyPlayersMissesCountEvenWhenItWins) {
  // Progress 1.0 keeps the runs won and at full length, so the two misses are the only difference.
  EXPECT_LT(LevelRating::Score(CleanRuns()), LevelRating::Score(Losing(CleanRuns(), "sloppy", 1.0, 2)));
}
