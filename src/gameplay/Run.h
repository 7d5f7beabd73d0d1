#pragma once
#include <optional>

#include "gameplay/NoteType.h"
#include "gameplay/RunRules.h"
#include "gameplay/RunStats.h"

class SongData;

// What a contact between the sight and a note is worth.
enum class Judgement { Perfect, Cool };

// One run of a level as a plain model: no scene, no engine objects, no bus. The level, the track
// time and the inputs (contacts, passed notes, bombs, coins, play time) go in; judgements, score,
// combo, fever, hit points, stars, coins and the end come out. The scene's controller calls it at
// each input and shows what changed; every rule of a run lives here.
class Run {
 public:
  // The few values of a level the rules read, copied at Begin.
  struct Level {
    int hp = 0;
    int startTime = 0;
    int endTime = 0;
    bool endless = false;
    bool online = false;
  };

  // What AddFeverEnergy did: nothing during fever; else the gauge's fill, and whether fever began.
  struct FeverGain {
    bool applied = false;
    bool started = false;
    float gauge = 0.0f;
  };
  enum class StarAward {
    None,
    // A star lit on the HUD (Star counts it).
    Awarded,
    // In a later endless loop a star note only turns the scene's colours.
    LoopColour,
    // Held back for a revive: the last hit point is about to go.
    Held,
  };
  struct MissOutcome {
    StarAward star = StarAward::None;
    // Outside immunity a miss breaks the combo, takes fever energy and costs a hit point.
    bool counted = false;
    // The fever gauge's fill after the loss (none during fever or immunity).
    std::optional<float> feverGauge;
  };
  enum class HpLoss {
    Ignored,
    // One heart gone; immunity for kHpLossImmunity seconds follows.
    Lost,
    // The last heart gone: the run stops for the revive decision.
    Out,
  };
  struct TickOutcome {
    bool feverEnded = false;
  };
  enum class End {
    None,
    // The song is over: the run is won.
    Finish,
    // The song is over in an endless run: the next loop comes.
    NextLoop,
  };

  static Level LevelOf(const SongData& song);

  // Run set-up: resets what a new run starts from. Immunity and the fever clock keep their values
  // (a new run leaves fever first, through ExitFever).
  void Begin(const Level& level);
  const Level& level() const { return level_; }

  // The judgement of a contact at `distance` sideways from the sight; none for bombs and coins.
  static std::optional<Judgement> Judge(NoteType type, float distance);
  // A judged hit: combo, fever energy and score.
  FeverGain Perfect(NoteType type);
  void Cool(NoteType type);
  // A touchable note passed the player untouched.
  MissOutcome Miss(NoteType type);
  // A hit that becomes a bonus coin instead of flying off: in fever a plain or light note, and the
  // last hit of a multi-hit note; a coin always.
  bool HitBecomesCoin(NoteType type, bool lastHit) const;
  void AddCoin() { ExtraCoinNum += 1; }

  void AddScore(int num) { Score += num; }
  void AddCombo(int num) {
    Combo += num;
    stats.TakeCombo(Combo);
  }
  StarAward AddStar();
  FeverGain AddFeverEnergy(int num);
  // The gauge's fill after the loss, or none during fever.
  std::optional<float> SubFeverEnergy(int num);
  // True when fever was on and has now ended.
  bool ExitFever();
  HpLoss MinusHp(int num);
  void SetImmune(bool flag, float time);

  // Revive offers are left (they are not used up: offline every lost last heart brings one).
  bool CanOfferRevive() const { return rebornTimes > 0; }
  // Hit points back to the level's (plus the extra ones if taken); true when a held star is due.
  bool Revive();
  void GrantExtraHp();

  // Seconds of play: fever and immunity run down.
  TickOutcome Tick(float dt);
  // The gauge's fill during fever.
  float FeverFill() const { return feverTime / RunRules::feverDurationTime; }
  // Progress through the first pass at this track time (0 when the level has no span).
  float ProgressAt(int trackMs) const;
  // What the track time means for the run: the song ends strictly after the level's end time.
  End EndAt(int trackMs) const;
  void IntoNextLoop() { endlessLoopCount += 1; }
  void Finish(bool won);
  bool IsOver() const { return over_; }
  bool IsWon() const { return won_; }

  int HP = 0;
  int Star = 0;
  int Score = 0;
  int Combo = 0;
  bool IsImmune = false;
  bool IsFever = false;
  bool IsEndlessMode = false;
  bool IsOnlineMode = false;
  int ExtraCoinNum = 0;
  int feverEnergy = 0;
  float feverTime = 0.0f;
  bool isFullCombo = true;
  bool isAllClear = true;
  int endlessLoopCount = 0;
  float immuneTime = 0.0f;
  int rebornTimes = 0;
  bool tempStar = false;
  bool isGetHp = false;
  // The judgements, the longest combo and the hit errors of this run, for its results.
  RunStats stats;

 private:
  Level level_;
  bool over_ = false;
  bool won_ = false;
};
