/*
 * Plays scripted touches, passes, revives and stretches of play into a Run and checks its score,
 * combo, hearts, stars, coins and fever energy. The table rows go through Feed, which makes the
 * scene's calls for one input and records a letter for each judgement. The other tests call Run
 * directly, where the returned values matter as much as the state. Time moves only through Tick,
 * so immunity and fever run out exactly where a sequence says.
 */
#include "gameplay/Run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The run alone: no scene, window or bus. Each case feeds a sequence of inputs in the order the
// scene gives them and reads what the run made of them.
namespace {

struct Step {
  enum class Kind { Touch, Pass, Play, Revive, ExtraHp };
  Kind kind;
  NoteType type = NoteType::Normal;
  // Sideways distance of a touch, or seconds of play.
  float value = 0.0f;
};

Step Touch(NoteType type, float distance) { return {Step::Kind::Touch, type, distance}; }
Step Pass(NoteType type = NoteType::Normal) { return {Step::Kind::Pass, type, 0.0f}; }
Step Play(float seconds) { return {Step::Kind::Play, NoteType::Normal, seconds}; }
Step Revive() { return {Step::Kind::Revive}; }
Step ExtraHp() { return {Step::Kind::ExtraHp}; }
std::vector<Step> Repeat(int n, const Step& step) { return std::vector<Step>(static_cast<size_t>(n), step); }

// What the scene does with one input; appends the judgement seen: P(erfect), C(ool), -(none: a
// bomb or coin), M(iss).
void Feed(::Run& run, const Step& step, std::string& judged) {
  switch (step.kind) {
    case Step::Kind::Touch: {
      const std::optional<Judgement> j = ::Run::Judge(step.type, step.value);
      judged += !j ? '-' : *j == Judgement::Perfect ? 'P' : 'C';
      // An empty optional compares unequal to any judgement, so bombs and coins skip both calls.
      if (j == Judgement::Perfect) run.Perfect(step.type);
      if (j == Judgement::Cool) run.Cool(step.type);
      // The note's own reaction to the hit.
      if (step.type == NoteType::Star) run.AddStar();
      if (step.type == NoteType::Boom) {
        // Asked for on every bomb, even when immunity then makes MinusHp ignore the heart loss.
        run.SubFeverEnergy(RunRules::kMissFeverLoss);
        run.MinusHp(1);
      }
      // Has to follow Perfect: the hit that fills the gauge starts fever there, and its own note
      // must already turn to a coin. The true marks a note's last hit, so one touch finishes a
      // multi-hit note here. A Coin note earns its coin through this call outside fever too.
      if (run.HitBecomesCoin(step.type, true)) run.AddCoin();
      break;
    }
    case Step::Kind::Pass:
      judged += 'M';
      if (run.Miss(step.type).counted) run.MinusHp(1);
      break;
    case Step::Kind::Play:
      run.Tick(step.value);
      break;
    case Step::Kind::Revive:
      // True means a star missed on the last heart is still owed. A star missed with hearts to
      // spare needs no such step, as the run awards it during the pass.
      if (run.Revive()) run.AddStar();
      break;
    case Step::Kind::ExtraHp:
      run.GrantExtraHp();
      break;
  }
}

Run::Level Level(int hp = 3, bool endless = false, bool online = false) {
  ::Run::Level level;
  level.hp = hp;
  level.startTime = 0;
  level.endTime = 20000;
  level.endless = endless;
  level.online = online;
  return level;
}

struct Case {
  const char* name;
  ::Run::Level level;
  std::vector<Step> steps;
  std::string judgements;
  int score;
  int combo;
  int hp;
  int stars;
  int coins;
  // The two flags fall for different reasons: a Cool ends the full combo but not the all-clear, a
  // bomb that costs a heart does the opposite, and a counted miss ends both.
  bool fullCombo;
  bool allClear;
};

// Lets a row mix Repeat with single steps; the parts keep their order.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RunTest, SequencesOfNotesAndInputsGiveTheirJudgementsScoreComboAndHitPoints) {
  using T = NoteType;
  // In the row on misses, three hearts drop to two at the first pass, the passes at 0 s and 0.5 s
  // are free, and the one at 1.1 s leaves one. In the fever row the 60th Perfect and the two
  // touches after it give the 3 coins, and the score is 61 * 150 for the plain notes, 50 for the
  // slider and 250 for the star.
  const Case cases[] = {
      {"the sideways distance decides: 0.15 is still Perfect",
       Level(),
       {Touch(T::Normal, 0.1f), Touch(T::Normal, 0.2f), Touch(T::Normal, 0.15f), Touch(T::Normal, 0.0f)},
       "PCPP", 150 + 100 + 150 + 150, 2, 3, 0, 0, false, true},
      {"each kind scores by the judgement table; bombs and coins are not judged",
       Level(),
       {Touch(T::Star, 0.0f), Touch(T::Slider, 0.3f), Touch(T::MoreHit, 0.05f), Touch(T::Coin, 0.0f),
        Touch(T::Boom, 0.0f)},
       "PCP--", 250 + 20 + 50, 1, 2, 1, 1, false, false},
      {"a miss breaks the combo and costs a heart; the next within a second is free",
       Level(),
       {Touch(T::Normal, 0.0f), Touch(T::Normal, 0.0f), Pass(), Pass(), Play(0.5f), Pass(), Play(0.6f), Pass()},
       "PPMMMM", 300, 0, 1, 0, 0, false, false},
      {"immunity covers a bomb too, and the run goes on to its last heart",
       Level(2),
       {Touch(T::Boom, 0.0f), Touch(T::Boom, 0.0f), Play(1.0f), Touch(T::Boom, 0.0f), Touch(T::Boom, 0.0f)},
       "----", 0, 0, 0, 0, 0, true, false},
      {"a missed star with two hearts still awards its star",
       Level(),
       {Pass(T::Star), Touch(T::Star, 0.5f)},
       "MC", 150, 0, 2, 2, 0, false, false},
      {"a missed star with one heart waits for the revive, which restores the level's hearts",
       Level(1),
       {Pass(T::Star), Revive()},
       "M", 0, 0, 1, 1, 0, false, false},
      {"the extra hit points come back with a revive as well",
       Level(1, true),
       {ExtraHp(), Pass(), Play(1.0f), Pass(), Play(1.0f), Pass(), Revive()},
       "MMM", 0, 0, 3, 0, 0, false, false},
      // The hit that fills the gauge is already a fever hit: its note turns to a coin as well.
      {"sixty Perfects start fever: plain and light hits turn to coins, a star still awards its star",
       Level(),
       Join({Repeat(60, Touch(T::Normal, 0.0f)), {Touch(T::Normal, 0.0f), Touch(T::Slider, 0.0f)},
             {Touch(T::Star, 0.0f)}}),
       std::string(63, 'P'), 61 * 150 + 50 + 250, 63, 3, 1, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::Run run;
    run.Begin(c.level);
    std::string judged;
    for (const Step& step : c.steps) Feed(run, step, judged);
    // Comparing the whole string checks the order of the judgements as well as their number.
    EXPECT_EQ(judged, c.judgements);
    EXPECT_EQ(run.Score, c.score);
    EXPECT_EQ(run.Combo, c.combo);
    EXPECT_EQ(run.HP, c.hp);
    EXPECT_EQ(run.Star, c.stars);
    EXPECT_EQ(run.ExtraCoinNum, c.coins);
    EXPECT_EQ(run.isFullCombo, c.fullCombo);
    EXPECT_EQ(run.isAllClear, c.allClear);
  }
}

TEST(RunTest, TheLastHeartStopsTheRunAndOnlyOfflineRunsOfferARevive) {
  for (const bool online : {false, true}) {
    ::Run run;
    // Two hearts are the fewest that show both outcomes: the first loss returns Lost, the last one
    // Out.
    run.Begin(Level(2, false, online));
    EXPECT_EQ(run.MinusHp(1), ::Run::HpLoss::Lost);
    EXPECT_EQ(run.MinusHp(1), ::Run::HpLoss::Ignored) << "immune for a second after a lost heart";
    run.Tick(1.0f);
    EXPECT_EQ(run.MinusHp(1), ::Run::HpLoss::Out);
    EXPECT_EQ(run.MinusHp(1), ::Run::HpLoss::Ignored) << "no hearts left to lose";
    EXPECT_EQ(run.CanOfferRevive(), !online);
    // Run does not refuse a revive online; the hearts come back in both passes. The offline-only
    // rule lives in CanOfferRevive, which a caller has to ask first.
    run.Revive();
    EXPECT_EQ(run.HP, 2);
    EXPECT_EQ(run.CanOfferRevive(), !online) << "an offer is not used up";
  }
}

TEST(RunTest, TheSongEndsStrictlyAfterItsEndTimeAsAWinOrTheNextEndlessLoop) {
  struct EndCase {
    bool endless;
    int trackMs;
    ::Run::End end;
  };
  // A track time equal to the end time is still inside the song, so 20000 gives None and 20001 is
  // the first value that ends it.
  const EndCase cases[] = {{false, 19999, ::Run::End::None},    {false, 20000, ::Run::End::None},
                           {false, 20001, ::Run::End::Finish},  {true, 20000, ::Run::End::None},
                           {true, 20001, ::Run::End::NextLoop}};
  for (const EndCase& c : cases) {
    ::Run run;
    run.Begin(Level(3, c.endless));
    EXPECT_EQ(run.EndAt(c.trackMs), c.end) << c.endless << " " << c.trackMs;
  }
  ::Run run;
  run.Begin(Level());
  // The level starts at 0 and ends at 20000, so 5000 is a quarter of the way.
  EXPECT_FLOAT_EQ(run.ProgressAt(5000), 0.25f);
  run.Finish(true);
  EXPECT_TRUE(run.IsOver());
  EXPECT_TRUE(run.IsWon());
}

TEST(RunTest, FeverLastsSevenSecondsOfPlayAndMissesOutsideItTakeFiveEnergy) {
  ::Run run;
  run.Begin(Level());
  for (int i = 0; i < 10; ++i) run.Perfect(NoteType::Normal);
  EXPECT_EQ(run.feverEnergy, 10);
  run.Miss(NoteType::Normal);
  EXPECT_EQ(run.feverEnergy, 5);
  run.Tick(1.0f);
  // Each Perfect adds one energy. The miss left 5, these 54 bring it to 59, and the next one
  // reaches 60 and starts fever.
  for (int i = 0; i < 54; ++i) EXPECT_FALSE(run.Perfect(NoteType::Normal).started);
  const ::Run::FeverGain gain = run.Perfect(NoteType::Normal);
  EXPECT_TRUE(gain.started);
  EXPECT_FLOAT_EQ(gain.gauge, 1.0f) << "the gauge shows full as fever begins";
  // The energy is already back at zero although the returned gauge reads 1, so a display has to
  // take the full gauge from the return value.
  EXPECT_EQ(run.feverEnergy, 0);
  EXPECT_FALSE(run.AddFeverEnergy(1).applied);
  EXPECT_FALSE(run.Miss(NoteType::Normal).feverGauge) << "fever keeps its gauge through a miss";
  EXPECT_FALSE(run.HitBecomesCoin(NoteType::MoreHit, false)) << "only a multi-hit note's last hit";
  EXPECT_TRUE(run.HitBecomesCoin(NoteType::MoreHit, true));
  // 6.9 s is just short of the seven and 6.9 + 0.2 = 7.1 s is past them; feverEnded is reported by
  // the tick that crosses the limit.
  EXPECT_FALSE(run.Tick(6.9f).feverEnded);
  EXPECT_TRUE(run.Tick(0.2f).feverEnded);
  EXPECT_FALSE(run.IsFever);
  EXPECT_FALSE(run.HitBecomesCoin(NoteType::Normal, true));
}

TEST(RunTest, StarsOfLaterEndlessLoopsOnlyTurnTheColoursAndANewRunStartsClean) {
  ::Run run;
  run.Begin(Level(3, true));
  EXPECT_EQ(run.AddStar(), ::Run::StarAward::Awarded);
  run.IntoNextLoop();
  // From the second loop on, a star is answered with LoopColour and leaves the count at 1.
  EXPECT_EQ(run.AddStar(), ::Run::StarAward::LoopColour);
  EXPECT_EQ(run.Star, 1);
  // Disturbs the score, both flags and the coins, so the checks after Begin cannot pass merely
  // because nothing had changed.
  run.Perfect(NoteType::Normal);
  run.Miss(NoteType::Normal);
  run.AddCoin();
  run.Begin(Level(3));
  EXPECT_EQ(run.Star, 0);
  EXPECT_EQ(run.Score, 0);
  EXPECT_EQ(run.ExtraCoinNum, 0);
  EXPECT_EQ(run.endlessLoopCount, 0);
  EXPECT_EQ(run.HP, 3);
  EXPECT_TRUE(run.isFullCombo);
  EXPECT_TRUE(run.isAllClear);
  // A new run sets this to the limit, not to zero.
  EXPECT_EQ(run.rebornTimes, RunRules::RebornLimit);
}

}  // namespace
