/*
 * Feeds short input sequences to a Run and checks the statistics it gathers: judgement counts,
 * longest combo, the list of hit errors, and the accuracy, mean and spread derived from them. Each
 * table row is played on a fresh Run through Feed, which judges a contact by its distance and
 * passes the outcome on. A second test begins the same Run twice to show that nothing carries
 * over.
 */
#include "gameplay/Run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The run's own figures for its results, from a sequence of inputs: no scene, window or bus.
namespace {

struct Input {
  enum class Kind { Contact, Pass, Play };
  Kind kind;
  // For a Play this holds the seconds to tick, not a distance.
  float distance = 0.0f;
  int errorMs = 0;
};

Input Contact(float distance, int errorMs) { return {Input::Kind::Contact, distance, errorMs}; }
Input Pass() { return {Input::Kind::Pass}; }
Input Play(float seconds) { return {Input::Kind::Play, seconds}; }

// What the scene does: a contact's hit error goes in before its judgement, as the hit volume does.
void Feed(Run& run, const Input& input) {
  switch (input.kind) {
    case Input::Kind::Contact: {
      const std::optional<Judgement> j = Run::Judge(NoteType::Normal, input.distance);
      ASSERT_TRUE(j.has_value());
      run.stats.AddHitError(input.errorMs);
      if (*j == Judgement::Perfect) run.Perfect(NoteType::Normal);
      if (*j == Judgement::Cool) run.Cool(NoteType::Normal);
      break;
    }
    case Input::Kind::Pass:
      // The miss is reported on every pass, but a heart is asked for only when the run counts it.
      if (run.Miss(NoteType::Normal).counted) run.MinusHp(1);
      break;
    case Input::Kind::Play:
      run.Tick(input.distance);
      break;
  }
}

Run::Level Level() {
  Run::Level level;
  level.hp = 5;
  level.endTime = 20000;
  return level;
}

constexpr float kPerfect = 0.0f;
constexpr float kCool = 0.3f;

struct Case {
  const char* name;
  std::vector<Input> inputs;
  int perfect, cool, miss, maxCombo;
  std::vector<int> errors;
  // An empty optional means there is no figure at all, which is not the same as a figure of 0.0.
  std::optional<double> accuracy, mean, spread;
};

TEST(RunStatsTest, JudgementsAndHitErrorsGiveAccuracyLongestComboMeanAndSpread) {
  // The spread divides by the number of errors: for -20, 20, -10, 10 the mean is 0 and the squares
  // sum to 1000, so it is sqrt(1000 / 4) = 15.8114. In the Cool row, six Perfects and one half
  // over eight notes give 6.5 / 8.
  const Case cases[] = {
      {"nothing judged: no accuracy, no errors", {}, 0, 0, 0, 0, {}, std::nullopt, std::nullopt, std::nullopt},
      {"on time every time",
       {Contact(kPerfect, 0), Contact(kPerfect, 0), Contact(kPerfect, 0), Contact(kPerfect, 0)},
       4, 0, 0, 4, {0, 0, 0, 0}, 1.0, 0.0, 0.0},
      {"early and late in balance: a mean of zero, the spread tells",
       {Contact(kPerfect, -20), Contact(kPerfect, 20), Contact(kPerfect, -10), Contact(kPerfect, 10)},
       4, 0, 0, 4, {-20, 20, -10, 10}, 1.0, 0.0, 15.8114},
      {"a late player: the mean moves, the spread stays small",
       {Contact(kPerfect, 30), Contact(kPerfect, 40), Contact(kPerfect, 50)},
       3, 0, 0, 3, {30, 40, 50}, 1.0, 40.0, 8.1650},
      {"a Cool counts half and breaks the combo; a miss counts nothing and gives no error",
       {Contact(kPerfect, 10), Contact(kPerfect, 10), Contact(kCool, 40), Contact(kPerfect, 10), Contact(kPerfect, -20),
        Contact(kPerfect, 10), Pass(), Contact(kPerfect, 10)},
       6, 1, 1, 3, {10, 10, 40, 10, -20, 10, 10}, 6.5 / 8.0, 10.0, 16.0357},
      {"misses while immune after a lost heart are misses still",
       {Contact(kPerfect, 5), Pass(), Pass(), Play(0.2f), Pass()},
       1, 0, 3, 1, {5}, 0.25, 5.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::Run run;
    run.Begin(Level());
    for (const Input& input : c.inputs) Feed(run, input);
    const RunStats& s = run.stats;
    EXPECT_EQ(s.perfect(), c.perfect);
    EXPECT_EQ(s.cool(), c.cool);
    EXPECT_EQ(s.miss(), c.miss);
    EXPECT_EQ(s.maxCombo(), c.maxCombo);
    EXPECT_EQ(s.hitErrorsMs(), c.errors);
    // Fatal on a mismatch, because the next line dereferences the optional.
    ASSERT_EQ(s.Accuracy().has_value(), c.accuracy.has_value());
    if (c.accuracy) EXPECT_DOUBLE_EQ(*s.Accuracy(), *c.accuracy);
    ASSERT_EQ(s.MeanErrorMs().has_value(), c.mean.has_value());
    if (c.mean) EXPECT_NEAR(*s.MeanErrorMs(), *c.mean, 1e-9);
    ASSERT_EQ(s.SpreadMs().has_value(), c.spread.has_value());
    // The expected spreads are rounded to four decimals, hence a wider tolerance than for the
    // mean.
    if (c.spread) EXPECT_NEAR(*s.SpreadMs(), *c.spread, 1e-4);
  }
}

TEST(RunStatsTest, EachRunCountsFromZeroAndTheControllersOwnComboCountsTowardTheLongest) {
  ::Run run;
  run.Begin(Level());
  for (int i = 0; i < 5; ++i) Feed(run, Contact(kPerfect, 12));
  Feed(run, Pass());
  // A combo added outside a judgement (the controller's AddCombo) is a streak like any other.
  run.AddCombo(7);
  // The streak of 5 ended with the miss, so the 7 starts from zero and is the maximum; without the
  // break it would be 12.
  EXPECT_EQ(run.stats.maxCombo(), 7);
  run.Begin(Level());
  EXPECT_EQ(run.stats.perfect(), 0);
  EXPECT_EQ(run.stats.miss(), 0);
  EXPECT_EQ(run.stats.maxCombo(), 0);
  EXPECT_TRUE(run.stats.hitErrorsMs().empty());
  EXPECT_FALSE(run.stats.Accuracy().has_value());
}

}  // namespace
