/*
 * Holds the rules and state of one run and returns what changed, so the caller can show it. Begin
 * resets the run; a contact goes through Judge and then Perfect or Cool, a passed note through
 * Miss, and Tick runs the fever and immunity clocks down. Miss does not take the hit point itself:
 * the caller follows a counted miss with MinusHp.
 */
#include "gameplay/Run.h"

#include <algorithm>

#include "content/SongData.h"
#include "content/SongDifficulty.h"

Run::Level Run::LevelOf(const SongData& song) {
  Level level;
  level.hp = song.HP;
  level.startTime = song.StartTime;
  level.endTime = song.EndTime;
  level.endless = song.Difficulty == SongDifficulty::Endless;
  level.online = song.Difficulty == SongDifficulty::Expert;
  return level;
}

void Run::Begin(const Level& level) {
  level_ = level;
  HP = level.hp;
  isGetHp = false;
  Star = Score = Combo = 0;
  feverEnergy = 0;
  ExtraCoinNum = 0;
  // Both start true and are only cleared by the methods below: Cool ends the full combo, a lost
  // heart the all-clear, and a counted miss both.
  isFullCombo = isAllClear = true;
  endlessLoopCount = 0;
  // A star held back for a revive belongs to the run that lost it.
  tempStar = false;
  IsEndlessMode = level.endless;
  IsOnlineMode = level.online;
  // An online match has no revive.
  rebornTimes = level.online ? 0 : RunRules::RebornLimit;
  over_ = won_ = false;
  stats.Reset();
}

std::optional<Judgement> Run::Judge(NoteType type, float distance) {
  if (type == NoteType::Boom || type == NoteType::Coin) return std::nullopt;
  // A distance of exactly kPerfectDistance is still Perfect. The sign is not removed here, so pass
  // a magnitude.
  return distance > RunRules::kPerfectDistance ? Judgement::Cool : Judgement::Perfect;
}

Run::FeverGain Run::Perfect(NoteType type) {
  // The combo grows first, so CountPerfect receives a streak that includes this hit: 1 for the
  // first.
  AddCombo(1);
  const FeverGain gain = AddFeverEnergy(1);
  AddScore(RunRules::Perfect[type]);
  stats.CountPerfect(Combo);
  return gain;
}

void Run::Cool(NoteType type) {
  isFullCombo = false;
  Combo = 0;
  AddScore(RunRules::Cool[type]);
  stats.CountCool();
}

Run::MissOutcome Run::Miss(NoteType type) {
  MissOutcome out;
  // Counted even while immune: the note was missed, whatever it costs.
  stats.CountMiss();
  if (type == NoteType::Star) {
    // With one heart left the miss may end the run: the star waits to see whether it goes on.
    if (HP < 2) {
      tempStar = true;
      out.star = StarAward::Held;
    } else {
      out.star = AddStar();
    }
  }
  // Immunity spares the combo, the gauge and both flags; `counted` stays false to tell the caller
  // so.
  if (IsImmune) return out;
  out.counted = true;
  Combo = 0;
  out.feverGauge = SubFeverEnergy(RunRules::kMissFeverLoss);
  isFullCombo = isAllClear = false;
  return out;
}

bool Run::HitBecomesCoin(NoteType type, bool lastHit) const {
  switch (type) {
    case NoteType::Coin:
      return true;
    case NoteType::Normal:
    case NoteType::Slider:
      return IsFever;
    case NoteType::MoreHit:
      return IsFever && lastHit;
    default:
      return false;
  }
}

Run::StarAward Run::AddStar() {
  // Stars count in the first pass only, so looping an endless level cannot raise Star.
  if (endlessLoopCount > 0) return StarAward::LoopColour;
  Star += 1;
  return StarAward::Awarded;
}

Run::FeverGain Run::AddFeverEnergy(int num) {
  FeverGain gain;
  if (IsFever) return gain;
  gain.applied = true;
  feverEnergy += num;
  // The gauge shows the energy reached, full at the moment fever begins.
  gain.gauge = static_cast<float>(feverEnergy) / RunRules::feverEnergyLimit;
  if (static_cast<float>(feverEnergy) >= RunRules::feverEnergyLimit) {
    // Starts again from zero: energy beyond the limit is dropped, and none is gathered until fever
    // ends.
    feverEnergy = 0;
    feverTime = RunRules::feverDurationTime;
    IsFever = true;
    gain.started = true;
  }
  return gain;
}

std::optional<float> Run::SubFeverEnergy(int num) {
  if (IsFever) return std::nullopt;
  // Never below empty: energy 3 less 5 gives 0.
  feverEnergy = std::max(0, feverEnergy - num);
  return static_cast<float>(feverEnergy) / RunRules::feverEnergyLimit;
}

// Returns true once per fever, whether Tick or a caller ends it, so the end is not handled twice.
bool Run::ExitFever() {
  if (!IsFever) return false;
  IsFever = false;
  return true;
}

Run::HpLoss Run::MinusHp(int num) {
  if (HP <= 0 || IsImmune) return HpLoss::Ignored;
  HP -= num;
  isAllClear = false;
  // Leaves before immunity is granted, and HP may be negative here: 1 less 2 gives -1, still Out.
  if (HP <= 0) return HpLoss::Out;
  // Two losses within a second cost one heart.
  SetImmune(true, RunRules::kHpLossImmunity);
  return HpLoss::Lost;
}

void Run::SetImmune(bool flag, float time) {
  IsImmune = flag;
  // A new time replaces what was left instead of adding to it.
  if (flag) immuneTime = time;
}

bool Run::Revive() {
  // `isGetHp` lasts for the whole run, so every revive includes the extra hit points.
  HP = level_.hp + (isGetHp ? RunRules::kExtraHp : 0);
  if (!tempStar) return false;
  // Cleared as it is reported, so a held star is paid out once.
  tempStar = false;
  return true;
}

void Run::GrantExtraHp() {
  isGetHp = true;
  HP = level_.hp + RunRules::kExtraHp;
}

Run::TickOutcome Run::Tick(float dt) {
  TickOutcome out;
  if (IsFever) {
    feverTime -= dt;
    if (feverTime <= 0.0f) out.feverEnded = ExitFever();
  }
  if (IsImmune) {
    immuneTime -= dt;
    if (immuneTime <= 0.0f) IsImmune = false;
  }
  return out;
}

float Run::ProgressAt(int trackMs) const {
  const int span = level_.endTime - level_.startTime;
  return span > 0 ? static_cast<float>(trackMs) / static_cast<float>(span) : 0.0f;
}

Run::End Run::EndAt(int trackMs) const {
  if (trackMs <= level_.endTime) return End::None;
  return level_.endless ? End::NextLoop : End::Finish;
}

void Run::Finish(bool won) {
  endlessLoopCount = 0;
  over_ = true;
  won_ = won;
}
