/*
 * Turns a composed song into a playable level in several passes over shared lists. Events first
 * become candidates with a priority, and long chords become holds; thinning then accepts the
 * strongest ones that keep their distance. Stars, bombs and coins come last because they depend on
 * which notes survived, and each of these passes needs the accepted list in beat order. Spacing is
 * measured in beats, while the resulting notes carry milliseconds.
 */
#include "Charter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace contentbuild {

namespace {

// A possible note, before thinning.
struct Candidate {
  // Kept next to the note's time in ms because gaps, holds and bomb positions are all worked out
  // in beats.
  double beat = 0;
  int priority = 0;  // higher wins a clash
  ChartNote note;
  bool run = false;  // runs may be denser than the rest
};

// Good for one Chart() call, since the passes append to member lists that are not cleared.
class LevelCharter {
 public:
  LevelCharter(const SongScore& score, ChartLevel level) : score_(score), hard_(level == ChartLevel::Hard) {
    // Lane borders at the quartiles of the melody's pitches, so each song uses all four lanes.
    std::vector<int> pitches;
    for (const auto& e : score.events)
      if (e.part == Part::Lead || (e.part == Part::Arp && e.run)) pitches.push_back(e.pitch);
    std::sort(pitches.begin(), pitches.end());
    // With 8 sorted pitches the borders are those at index 2, 4 and 6. Without any melody there
    // are no borders, and LaneOfPitch() then gives lane 1 for every pitch.
    for (int q = 1; q <= 3 && !pitches.empty(); ++q) laneBorders_.push_back(pitches[pitches.size() * q / 4]);
  }

  std::vector<ChartNote> Chart() {
    CollectCandidates();
    AddHeldChords();
    Thin();
    PlaceStars();
    // Bombs follow the stars so that lanes given to stars already count when a bomb looks for a
    // free side.
    PlaceBombs();
    PlaceCoins();
    std::vector<ChartNote> notes;
    for (const auto& c : accepted_) notes.push_back(c.note);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const ChartNote& a, const ChartNote& b) { return a.time < b.time; });
    return notes;
  }

 private:
  double Spb() const { return score_.SecondsPerBeat(); }
  int Ms(double beat) const { return score_.BeatToMs(beat); }
  const Section& SectionOf(const MusicEvent& e) const { return score_.sections[e.section]; }
  // The tolerance absorbs rounding in beat positions; an exact comparison could lose notes that
  // belong on the grid.
  bool OnBeat(double beat) const { return std::abs(beat - std::round(beat)) < 1e-6; }
  bool OnHalfBeat(double beat) const { return std::abs(beat * 2 - std::round(beat * 2)) < 1e-6; }

  // The melody's pitch picks the lane: low notes left, high notes right.
  int LaneOfPitch(int pitch) const {
    int lane = 1;
    // A pitch equal to a border counts as above it, so it goes to the lane on the right.
    for (int border : laneBorders_) lane += pitch >= border;
    return std::clamp(lane, 1, 4);
  }

  void Add(double beat, int priority, ChartType type, int lane, bool run = false, double sweep = 0) {
    Candidate c;
    c.beat = beat;
    c.priority = priority;
    c.note.time = Ms(beat);
    c.note.type = type;
    c.note.lane = lane;
    c.note.moveSpeed = sweep;
    c.run = run;
    candidates_.push_back(c);
  }

  void CollectCandidates() {
    int runIndex = 0;
    // Far enough back that a run at beat 0 still counts as a new one.
    double lastRunBeat = -10;
    for (const auto& e : score_.events) {
      const Section& sec = SectionOf(e);
      const double inSection = e.beat - sec.StartBeat();
      // Two beats per bar is half of a four-beat bar: in an 8-bar section the second half starts
      // 16 beats in.
      const bool secondHalf = inSection >= sec.bars * 2.0;
      switch (e.part) {
        case Part::Lead:
          if (hard_ ? OnHalfBeat(e.beat) : OnBeat(e.beat))
            Add(e.beat, 50, ChartType::Normal, LaneOfPitch(e.pitch));
          break;
        case Part::Arp:
          if (e.run) {
            // Notes inside a run are a quarter beat apart, so a gap of more than one beat means a
            // new run. This relies on the events being sorted by beat.
            if (e.beat - lastRunBeat > 1.0) ++runIndex;
            lastRunBeat = e.beat;
            // Normal takes every other note of a run; hard takes them all at moderate tempos, and
            // sweeps them sideways.
            const bool everyNote = hard_ && score_.style.bpm <= 132;
            if (everyNote || OnHalfBeat(e.beat)) {
              // The speed cycles from run to run: the first run gets 1.2, the second 1.6, the
              // third 0.8, then 1.2 again. All notes of one run share a speed.
              const double sweep = hard_ ? 0.8 + 0.4 * (runIndex % 3) : 0.0;
              Add(e.beat, 45, ChartType::Slider, LaneOfPitch(e.pitch), true, sweep);
            }
          } else if (hard_ && OnHalfBeat(e.beat) &&
                     (sec.kind == SectionKind::Intro || sec.kind == SectionKind::Break)) {
            // The lane borders come from the lead and the runs, while the break's arpeggio is
            // written two octaves above its chord; taking 24 off compares it at the chord's own
            // pitch.
            Add(e.beat, 20, ChartType::Slider, LaneOfPitch(e.pitch - 24));
          }
          break;
        case Part::Kick:
          if (sec.kind == SectionKind::Drop || sec.kind == SectionKind::Build ||
              (sec.kind == SectionKind::Intro && secondHalf) || sec.kind == SectionKind::Verse ||
              sec.kind == SectionKind::Outro) {
            const bool strong = std::fmod(e.beat, 2.0) < 1e-6;
            if (hard_ ? OnBeat(e.beat) : strong) Add(e.beat, 30, ChartType::Normal, 0);
          }
          break;
        case Part::Snare:
        case Part::Clap:
          if (sec.kind == SectionKind::Build) {
            const bool quarter = OnBeat(e.beat);
            if (quarter)
              Add(e.beat, 35, ChartType::Normal, 0);
            else if (hard_ ? OnHalfBeat(e.beat) : false)
              Add(e.beat, 25, ChartType::Slider, 0);
          } else if (hard_ && (sec.kind == SectionKind::Drop || sec.kind == SectionKind::Verse)) {
            // A kick on the same beat has priority 30 and wins, so these show up mainly where the
            // groove has no kick on the snare.
            Add(e.beat, 28, ChartType::Slider, 0);
          }
          break;
        case Part::Chord:
          // Off-beat stabs of the drops, on hard only.
          if (hard_ && sec.kind == SectionKind::Drop && e.length < 1.0 && OnHalfBeat(e.beat))
            Add(e.beat, 15, ChartType::Slider, 0);
          break;
        default:
          break;
      }
    }
  }

  // Held chords become multi-hit notes: the note stops at the sight for as long as the chord rings.
  void AddHeldChords() {
    std::map<int, int> perSection;
    for (const auto& e : score_.events) {
      if (e.part != Part::Chord) continue;
      const Section& sec = SectionOf(e);
      const bool breakHold = sec.kind == SectionKind::Break && e.length >= 8.0;
      // Only a chord on the build's very first beat qualifies, so the later chords of the roll
      // stay out of the chart.
      const bool buildHold =
          sec.kind == SectionKind::Build && e.length >= 2.0 && std::abs(e.beat - sec.StartBeat()) < 1e-6;
      if (!breakHold && !buildHold) continue;
      // Counts only chords that passed the tests above: a hard break may hold two of them, any
      // other section one.
      if (perSection[e.section]++ >= (hard_ && breakHold ? 2 : 1)) continue;
      const int interval = static_cast<int>(std::lround(Spb() * 500.0));  // eighth notes
      const int hits = buildHold ? 3 : (hard_ ? 6 : 4);
      Candidate c;
      c.beat = e.beat;
      c.priority = 90;
      c.note.time = Ms(e.beat);
      c.note.type = ChartType::MoreHit;
      c.note.lane = 2 + (e.section % 2);
      c.note.offset = "0";
      c.note.length = hits;
      c.note.hitInterval = interval;
      holds_.push_back(c);
    }
  }

  // The tighter spacing applies only when both notes belong to runs; a run note beside an ordinary
  // one keeps the ordinary gap.
  double MinGapBeats(const Candidate& a, const Candidate& b) const {
    if (a.run && b.run) return hard_ ? 0.25 : 0.5;
    return hard_ ? 0.5 : 1.0;
  }

  // Beats a multi-hit note keeps the sight busy: its repeats and a half beat to move on.
  double HoldBeats(const Candidate& hold) const {
    // With 0.5 s per beat, 4 hits 250 ms apart last 1 s, which is 2 beats, so the hold blocks 2.5
    // beats.
    return hold.note.length * hold.note.hitInterval / 1000.0 / Spb() + 0.5;
  }

  bool Clashes(const Candidate& c) const {
    // The window also reaches back before the hold, 0.75 beats on hard and 1 on normal, so that
    // the player arrives in time. A note exactly on either edge is allowed.
    for (const auto& h : holds_)
      if (c.beat > h.beat - (hard_ ? 0.75 : 1.0) && c.beat < h.beat + HoldBeats(h)) return true;
    for (const auto& a : accepted_)
      if (std::abs(a.beat - c.beat) < MinGapBeats(a, c) - 1e-6) return true;
    return false;
  }

  void Thin() {
    // Acceptance is greedy, so this order decides every clash. On normal, a run note at beat 4.5
    // (45) is taken before a kick at beat 4 (30), and the kick is then dropped for being half a
    // beat away.
    std::stable_sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
      if (a.priority != b.priority) return a.priority > b.priority;
      return a.beat < b.beat;
    });
    // Holds first: nothing may clash with them.
    for (const auto& h : holds_) accepted_.push_back(h);
    const double firstBeat = FirstPlayableBeat();
    for (const auto& c : candidates_) {
      if (c.beat < firstBeat) continue;
      if (!Clashes(c)) accepted_.push_back(c);
    }
    SortAccepted();
  }

  // Nothing before two seconds: a note needs 1.5 s to fly in.
  double FirstPlayableBeat() const { return (2.0 - score_.leadInSeconds) / Spb(); }

  void SortAccepted() {
    std::stable_sort(accepted_.begin(), accepted_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.beat < b.beat; });
  }

  // Three stars at the song's high points: the first drop, the last drop, and the last note.
  void PlaceStars() {
    std::vector<double> targets;
    std::vector<const Section*> drops;
    for (const auto& s : score_.sections)
      if (s.kind == SectionKind::Drop) drops.push_back(&s);
    if (!drops.empty()) {
      targets.push_back(drops.front()->StartBeat());
      if (drops.size() > 1)
        targets.push_back(drops.back()->StartBeat());
      else
        targets.push_back(drops.front()->StartBeat() + drops.front()->bars * 2.0);
    }
    while (targets.size() < 2) targets.push_back(score_.sections[score_.sections.size() / 2].StartBeat());
    std::vector<size_t> chosen;
    for (double t : targets) {
      // The list size stands for "nothing found". Since the list is in beat order, the first match
      // is the earliest normal note at or after the target.
      size_t best = accepted_.size();
      for (size_t i = 0; i < accepted_.size(); ++i) {
        const auto& c = accepted_[i];
        if (c.note.type != ChartType::Normal || c.beat < t - 1e-6) continue;
        if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) continue;
        best = i;
        break;
      }
      if (best < accepted_.size()) chosen.push_back(best);
    }
    // Walks back from the end for the last normal note not already chosen; the decrement sits in
    // the condition because the index is unsigned.
    for (size_t i = accepted_.size(); i-- > 0;) {
      if (accepted_[i].note.type == ChartType::Normal &&
          std::find(chosen.begin(), chosen.end(), i) == chosen.end()) {
        chosen.push_back(i);
        break;
      }
    }
    for (size_t i : chosen) {
      accepted_[i].note.type = ChartType::Star;
      if (accepted_[i].note.lane == 0) accepted_[i].note.lane = 2 + static_cast<int>(i % 2);
    }
  }

  // Bombs sit alone in a gap, in a lane away from both neighbours, so a player who follows the notes
  // never crosses them; the neighbours get fixed lanes to make that true.
  void PlaceBombs() {
    // A hard chart of 60 bars aims for 5 bombs, and one of under 48 bars for 3.
    const int wanted = hard_ ? std::max(3, score_.totalBars / 12) : 2;
    const double minGap = hard_ ? 1.0 : 2.0;
    // Collected apart and appended after the loop, because growing the accepted list inside it
    // would invalidate the references to both neighbours and shift the indices.
    std::vector<Candidate> bombs;
    double lastBomb = -100;
    for (size_t i = 1; i < accepted_.size() && static_cast<int>(bombs.size()) < wanted; ++i) {
      Candidate& prev = accepted_[i - 1];
      Candidate& next = accepted_[i];
      if (prev.note.type == ChartType::MoreHit || next.note.type == ChartType::MoreHit) continue;
      if (next.beat - prev.beat < minGap) continue;
      if (prev.beat - lastBomb < 16.0) continue;
      // Rounds the middle to the half-beat grid: neighbours at 4 and 5.5 have their middle at
      // 4.75, which becomes 5.
      const double mid = std::round((prev.beat + next.beat) * 0.5 * 2.0) / 2.0;
      if (prev.note.lane == 0) prev.note.lane = 1 + static_cast<int>(i % 2);
      if (next.note.lane == 0) next.note.lane = prev.note.lane;
      const int sideMax = std::max(prev.note.lane, next.note.lane);
      const int sideMin = std::min(prev.note.lane, next.note.lane);
      int lane = 0;
      // Neighbours in lanes 1 and 2 put the bomb in 4, and those in 3 and 4 put it in 1. A pair
      // such as 2 and 3 leaves no side free and gets none, though lanes fixed above stay.
      if (sideMax <= 2)
        lane = 4;
      else if (sideMin >= 3)
        lane = 1;
      else
        continue;
      Candidate bomb;
      bomb.beat = mid;
      bomb.note.time = Ms(mid);
      bomb.note.type = ChartType::Boom;
      bomb.note.lane = lane;
      bomb.note.offset = "0";
      bombs.push_back(bomb);
      lastBomb = mid;
    }
    for (auto& b : bombs) accepted_.push_back(b);
    SortAccepted();
  }

  // A few coins in the quiet bars of the intro, before the first note.
  void PlaceCoins() {
    const Section& intro = score_.sections.front();
    if (intro.kind != SectionKind::Intro) return;
    const int count = hard_ ? 3 : 2;
    const double firstNote = accepted_.empty() ? intro.EndBeat() : accepted_.front().beat;
    double beat = std::ceil(FirstPlayableBeat());
    std::vector<Candidate> coins;
    // Coins are two beats apart and more than one beat ahead of the first note. With the first
    // playable beat at 2 and a note at 8, hard places them at 2, 4 and 6, in lanes 2, 3 and 2.
    for (int k = 0; k < count && beat + 1.0 < firstNote; ++k, beat += 2.0) {
      Candidate coin;
      coin.beat = beat;
      coin.note.time = Ms(beat);
      coin.note.type = ChartType::Coin;
      coin.note.lane = 2 + k % 2;
      coins.push_back(coin);
    }
    for (auto& c : coins) accepted_.push_back(c);
    SortAccepted();
  }

  // Held by reference, so the song has to outlive the charter.
  const SongScore& score_;
  const bool hard_;
  std::vector<Candidate> candidates_;
  std::vector<Candidate> holds_;
  std::vector<Candidate> accepted_;
  std::vector<int> laneBorders_;
};

}  // namespace

std::vector<ChartNote> Charter::Chart(const SongScore& score, ChartLevel level) {
  return LevelCharter(score, level).Chart();
}

// Returns 0 for an empty level. A multi-hit note at 10000 ms with 4 hits 250 ms apart ends at
// 11000.
int Charter::LastNoteEndMs(const std::vector<ChartNote>& notes) {
  int end = 0;
  for (const auto& n : notes)
    end = std::max(end, n.time + (n.type == ChartType::MoreHit ? n.length * n.hitInterval : 0));
  return end;
}

}  // namespace contentbuild
