/*
 * Composes a whole song as a list of timed events from a style's form, chord progression, groove
 * and key. Sections are laid out first, then one motif for the calm parts and one for the drops
 * are drawn at random, and each section is written bar by bar from these. Random draws happen only
 * while the motifs are made; the rest follows from the style. Events are appended part by part and
 * sorted by beat at the end, an order the charter relies on. Bars are four beats long, and beats
 * count from the start of the song.
 */
#include "Composer.h"

#include <algorithm>
#include <array>

#include "engine/random/Random.h"

namespace contentbuild {

namespace {

struct MotifNote {
  double offset;  // beats from the start of the two-bar motif
  double length;
  int degree;  // scale steps above the bar's chord root
};
using Motif = std::vector<MotifNote>;

// Two-bar rhythms (offset, length) the motifs are cut from; denser ones suit the drops.
const std::vector<std::vector<std::pair<double, double>>>& Rhythms() {
  // Built once and kept for the whole program, so the references handed out by PickRhythm() stay
  // valid. Offsets must rise and stay below 8 beats, because WriteLeadMotif() stops at the first
  // note past its cut.
  static const std::vector<std::vector<std::pair<double, double>>> rhythms = {
      {{0, 1}, {1.5, 0.5}, {2, 1}, {3, 1}, {4, 1.5}, {5.5, 0.5}, {6, 2}},
      {{0, 1.5}, {1.5, 0.5}, {2, 0.5}, {2.5, 1.5}, {4, 1}, {5, 1}, {6, 0.75}, {6.75, 1.25}},
      {{0, 0.5},
       {0.5, 0.5},
       {1, 1},
       {2, 0.5},
       {2.5, 0.5},
       {3, 1},
       {4, 0.5},
       {4.5, 0.5},
       {5, 0.5},
       {5.5, 0.5},
       {6, 1},
       {7, 1}},
      {{0, 0.75}, {0.75, 0.75}, {1.5, 1}, {2.5, 0.5}, {3, 1}, {4, 0.75}, {4.75, 0.75}, {5.5, 0.5}, {6, 2}},
      {{0, 0.5},
       {1, 0.5},
       {1.5, 0.5},
       {2, 1},
       {3.5, 0.5},
       {4, 0.5},
       {5, 0.5},
       {5.5, 0.5},
       {6, 0.5},
       {6.5, 1.5}},
  };
  return rhythms;
}

// Good for one song: Compose() moves the result out of the object.
class Writer {
 public:
  // The seed depends on the style's id alone, so the other style settings do not change which
  // random sequence is used.
  explicit Writer(const SongStyle& style) : rng_(0x5eed0000ULL + static_cast<uint64_t>(style.id) * 7919ULL) {
    score_.style = style;
  }

  SongScore Compose() {
    LayOutSections();
    // Both motifs must exist before any section is written. The order of these two lines also
    // matters: they share one generator, so swapping them would change the tunes.
    verseMotif_ = MakeMotif(PickRhythm(false));
    dropMotif_ = MakeMotif(PickRhythm(true));
    for (size_t i = 0; i < score_.sections.size(); ++i) WriteSection(static_cast<int>(i));
    // A motif is written two bars ahead of the drums that accompany it, so the raw list is out of
    // order. The stable sort keeps simultaneous events in the order they were written.
    std::stable_sort(score_.events.begin(), score_.events.end(),
                     [](const MusicEvent& a, const MusicEvent& b) { return a.beat < b.beat; });
    return std::move(score_);
  }

 private:
  const SongStyle& Style() const { return score_.style; }

  void LayOutSections() {
    int bar = 0;
    for (const auto& plan : Style().form) {
      // Start bars add up: sections of 4, 8 and 8 bars start at 0, 4 and 12, and the total is 20.
      score_.sections.push_back({plan.kind, bar, plan.bars});
      bar += plan.bars;
    }
    score_.totalBars = bar;
  }

  // MIDI pitch of a scale degree (0 = tonic), any octave.
  int ScaleNote(int degree, int baseMidi) const {
    static const std::array<int, 7> majorSteps = {0, 2, 4, 5, 7, 9, 11};
    static const std::array<int, 7> minorSteps = {0, 2, 3, 5, 7, 8, 10};
    const auto& steps = Style().minor ? minorSteps : majorSteps;
    // Rounds down for negative degrees too, which plain division would not. Degree -1 gives octave
    // -1 and index 6, in major one semitone below the base; degree -7 gives octave -1 and index 0,
    // exactly an octave below.
    int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int index = degree - octave * 7;
    return baseMidi + octave * 12 + steps[index];
  }

  // The progression counts chords from 1, while scale degrees here start at 0. It repeats over the
  // bars of the whole song, not per section, and must not be empty.
  int ChordDegree(int bar) const {
    const auto& prog = Style().progression;
    return prog[bar % prog.size()] - 1;
  }

  // Stacks every second scale step on the root, so the key decides whether a chord is major or
  // minor. The root always comes first and there are at least three pitches, which AddChord() and
  // the arpeggios depend on.
  std::vector<int> ChordPitches(int bar, bool seventh) const {
    const int root = ChordDegree(bar);
    std::vector<int> pitches = {ScaleNote(root, Style().rootMidi - 12),
                                ScaleNote(root + 2, Style().rootMidi - 12),
                                ScaleNote(root + 4, Style().rootMidi - 12)};
    if (seventh) pitches.push_back(ScaleNote(root + 6, Style().rootMidi - 12));
    return pitches;
  }

  const std::vector<std::pair<double, double>>& PickRhythm(bool dense) {
    const auto& all = Rhythms();
    // Drops take one of the busier rhythms, verses one of the calmer ones.
    int index = dense ? 2 + rng_.Range(0, 3) : rng_.Range(0, 2);
    return all[index];
  }

  // Walks a random line through the rhythm in scale steps rather than pitches, so one motif fits
  // every chord it is later played over.
  Motif MakeMotif(const std::vector<std::pair<double, double>>& rhythm) {
    Motif motif;
    int degree = std::array<int, 3>{0, 2, 4}[rng_.Range(0, 3)];
    for (const auto& [offset, length] : rhythm) {
      // True for the offsets 0, 2, 4 and 6; offsets such as 1.5 or 3 keep the degree the walk has
      // reached.
      const bool strong = offset == static_cast<int>(offset) && static_cast<int>(offset) % 2 == 0;
      if (strong) {
        // Strong beats land on a chord tone near the line's current height.
        static const std::array<int, 5> chordTones = {0, 2, 4, 7, 9};
        int best = chordTones[0];
        // On a tie the lower tone stays, as only a strictly closer one replaces it: degree 3 is as
        // near to 2 as to 4 and becomes 2.
        for (int tone : chordTones)
          if (std::abs(tone - degree) < std::abs(best - degree)) best = tone;
        degree = best;
      }
      motif.push_back({offset, length, degree});
      // Single steps are listed twice, so the line moves mostly by neighbouring notes. The step is
      // taken after the note is stored and sets the height for the next one.
      static const std::array<int, 6> steps = {-2, -1, -1, 1, 1, 2};
      degree = std::clamp(degree + steps[rng_.Range(0, 6)], -2, 9);
    }
    return motif;
  }

  void Add(Part part, double beat, double length, int pitch, float velocity, int section, bool run = false) {
    MusicEvent e;
    e.beat = beat;
    e.length = length;
    e.part = part;
    e.pitch = pitch;
    e.velocity = velocity;
    e.section = section;
    e.run = run;
    score_.events.push_back(std::move(e));
  }

  // Stores all the pitches and also the root as the event's single pitch, for readers that look at
  // one pitch only.
  void AddChord(double beat, double length, int bar, float velocity, int section, bool seventh) {
    MusicEvent e;
    e.beat = beat;
    e.length = length;
    e.part = Part::Chord;
    e.chordPitches = ChordPitches(bar, seventh);
    e.pitch = e.chordPitches.front();
    e.velocity = velocity;
    e.section = section;
    score_.events.push_back(std::move(e));
  }

  void WriteSection(int index) {
    const Section& sec = score_.sections[index];
    for (int b = 0; b < sec.bars; ++b) {
      const int bar = sec.startBar + b;
      const double beat0 = bar * 4.0;
      // Whole-number division: in a 5-bar section the second half starts with the third bar.
      const bool secondHalf = b >= sec.bars / 2;
      switch (sec.kind) {
        case SectionKind::Intro:
          WriteIntroBar(index, b, beat0, bar, secondHalf);
          break;
        case SectionKind::Verse:
          WriteVerseBar(index, b, beat0, bar);
          break;
        case SectionKind::Build:
          WriteBuildBar(index, b, beat0, bar);
          break;
        case SectionKind::Drop:
          WriteDropBar(index, b, beat0, bar);
          break;
        case SectionKind::Break:
          WriteBreakBar(index, b, beat0, bar, secondHalf);
          break;
        case SectionKind::Outro:
          WriteOutroBar(index, b, beat0, bar, secondHalf);
          break;
      }
    }
    // One sweep over the entire build, added once after its bars; the final sort puts it in place.
    if (sec.kind == SectionKind::Build) Add(Part::Riser, sec.StartBeat(), sec.bars * 4.0, 0, 0.8f, index);
  }

  // Collects the hits of one bar by groove name, then writes them. The full form, used by the
  // drops, adds hats, while kicks and snares stay the same.
  void WriteGrooveDrums(int section, double beat0, float intensity, bool full) {
    const std::string& g = Style().groove;
    std::vector<double> kicks, snares, hats, openHats;
    if (g == "four") {
      kicks = {0, 1, 2, 3};
      snares = {1, 3};
      hats = {0.5, 1.5, 2.5, 3.5};
      // Open hats take over the off-beats, and the closed ones move to the sixteenths between, so
      // the two do not fall together.
      if (full) openHats = {0.5, 1.5, 2.5, 3.5}, hats = {0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25, 3.75};
    } else if (g == "break") {
      kicks = {0, 0.75, 2.5};
      snares = {1, 3};
      for (int i = 0; i < 16; ++i) hats.push_back(i * 0.25);
      if (full) openHats = {3.5};
    } else if (g == "half") {
      kicks = {0, 1.75, 3.5};
      snares = {2};
      for (int i = 0; i < 8; ++i) hats.push_back(i * 0.5);
      if (full) openHats = {1.5};
    } else {  // disco
      // Also the pattern for any groove name not matched above.
      kicks = {0, 1, 2, 3};
      snares = {1, 3};
      openHats = {0.5, 1.5, 2.5, 3.5};
      if (full)
        for (int i = 0; i < 16; ++i)
          if (i % 2 == 0) hats.push_back(i * 0.25);
    }
    for (double k : kicks) Add(Part::Kick, beat0 + k, 0.5, 0, intensity, section);
    for (double s : snares)
      Add(g == "four" || g == "disco" ? Part::Clap : Part::Snare, beat0 + s, 0.5, 0, intensity, section);
    // Hats halfway between beats are accented. The exact comparison works because all offsets are
    // multiples of a quarter, which a double holds exactly.
    for (double h : hats)
      Add(Part::HatClosed, beat0 + h, 0.25, 0, intensity * (std::fmod(h, 1.0) == 0.5 ? 0.8f : 0.55f),
          section);
    for (double h : openHats) Add(Part::HatOpen, beat0 + h, 0.5, 0, intensity * 0.7f, section);
  }

  // Writes the two-bar motif from its first bar and returns at once for the second, so callers may
  // call it for every bar. The cut is in beats from the motif's start; 8 plays it whole.
  void WriteLeadMotif(const Motif& motif, int section, int bar, int barInSection, int octaveShift,
                      bool sparse, double cutFrom) {
    const int chunkStartBar = bar - (barInSection % 2);
    if (barInSection % 2 != 0) return;  // a motif spans two bars
    const double beat0 = chunkStartBar * 4.0;
    int n = 0;
    for (const auto& note : motif) {
      ++n;
      // Keeps the first, third, fifth and so on, counted over the motif's notes.
      if (sparse && n % 2 == 0) continue;
      if (note.offset >= cutFrom) break;
      // A note takes the chord of the bar it falls in: offset 5.5 lies in the second bar and uses
      // that bar's chord.
      const int barOfNote = chunkStartBar + static_cast<int>(note.offset / 4.0);
      const int pitch = ScaleNote(ChordDegree(barOfNote) + note.degree, Style().rootMidi + 12 * octaveShift);
      // Shortens a note that would ring past the cut: one at offset 6 lasting 2 beats, with the
      // cut at 7, lasts 1.
      Add(Part::Lead, beat0 + note.offset, std::min(note.length, cutFrom - note.offset), pitch, 0.85f,
          section);
    }
  }

  // A run of sixteenths over the chord tones, rising or falling.
  void WriteRun(int section, int bar, double startBeat, int notes, bool rising) {
    const int root = ChordDegree(bar);
    for (int i = 0; i < notes; ++i) {
      const int step = rising ? i : notes - 1 - i;
      // Each group of three steps climbs an octave: 8 rising notes use the degrees root + 0, 2, 4,
      // 7, 9, 11, 14 and 16. The run flag set below lets the charter space these notes more
      // tightly.
      const int degree = root + (step / 3) * 7 + std::array<int, 3>{0, 2, 4}[step % 3];
      Add(Part::Arp, startBeat + i * 0.25, 0.25, ScaleNote(degree, Style().rootMidi), 0.8f, section, true);
    }
  }

  void WriteIntroBar(int section, int b, double beat0, int bar, bool secondHalf) {
    AddChord(beat0, 4, bar, 0.55f, section, true);
    for (int i = 0; i < 8; ++i)
      Add(Part::HatClosed, beat0 + i * 0.5, 0.25, 0, i % 2 ? 0.45f : 0.25f, section);
    if (secondHalf) {
      Add(Part::Kick, beat0, 0.5, 0, 0.7f, section);
      Add(Part::Kick, beat0 + 2, 0.5, 0, 0.7f, section);
      Add(Part::Bass, beat0, 3.5, ScaleNote(ChordDegree(bar), Style().rootMidi - 24), 0.6f, section);
      const auto chord = ChordPitches(bar, false);
      // Three chord notes an octave up, three more two octaves up, then the first two an octave up
      // again.
      for (int i = 0; i < 8; ++i)
        Add(Part::Arp, beat0 + i * 0.5, 0.5, chord[i % 3] + 12 * (i / 3 % 2 + 1), 0.5f, section);
    }
  }

  void WriteVerseBar(int section, int b, double beat0, int bar) {
    WriteGrooveDrums(section, beat0, 0.75f, false);
    AddChord(beat0, 4, bar, 0.45f, section, false);
    const int root = ScaleNote(ChordDegree(bar), Style().rootMidi - 24);
    Add(Part::Bass, beat0, 1.5, root, 0.8f, section);
    Add(Part::Bass, beat0 + 2, 1, root, 0.7f, section);
    Add(Part::Bass, beat0 + 3, 0.5, root + 12, 0.6f, section);
    // Call and response: a full motif, then a thinner answer an octave lower.
    const bool answer = (b / 2) % 2 == 1;
    // The answer is both lowered an octave and thinned to every other note. In an 8-bar verse bars
    // 0-1 call, 2-3 answer, and so on.
    WriteLeadMotif(verseMotif_, section, bar, b, answer ? -1 : 0, answer, 8.0);
  }

  void WriteBuildBar(int section, int b, double beat0, int bar) {
    const Section& sec = score_.sections[section];
    for (int k = 0; k < 4; ++k) Add(Part::Kick, beat0 + k, 0.5, 0, 0.8f, section);
    // The snare roll doubles its rate every quarter of the build.
    const double progress = static_cast<double>(b) / sec.bars;
    // In an 8-bar build, bars 0 to 3 hit every beat, 4 and 5 every half beat, 6 and 7 every
    // quarter beat.
    const double step = progress < 0.5 ? 1.0 : progress < 0.75 ? 0.5 : 0.25;
    for (double t = 0; t < 4.0 - 1e-9; t += step)
      Add(Part::Snare, beat0 + t, step, 0, static_cast<float>(0.45 + 0.5 * progress), section);
    // Held chords: two beats each, the multi-hit notes of the chart.
    AddChord(beat0, 2, bar, 0.6f, section, true);
    AddChord(beat0 + 2, 2, bar, 0.6f, section, true);
    for (int k = 0; k < 8; ++k)
      Add(Part::Bass, beat0 + k * 0.5, 0.4, ScaleNote(ChordDegree(bar), Style().rootMidi - 24), 0.7f,
          section);
    // Eight sixteenths fill the last two beats, so the run leads straight into the next section.
    if (b == sec.bars - 1) WriteRun(section, bar, beat0 + 2, 8, true);
  }

  void WriteDropBar(int section, int b, double beat0, int bar) {
    const Section& sec = score_.sections[section];
    WriteGrooveDrums(section, beat0, 1.0f, true);
    if (b % 8 == 0) Add(Part::Crash, beat0, 4, 0, 0.8f, section);
    WriteDropBass(section, beat0, bar);
    const std::string& g = Style().groove;
    if (g == "half") {
      AddChord(beat0, 4, bar, 0.5f, section, true);
    } else {
      // Well under one beat long, which is what the charter requires of a stab.
      for (double s : {0.5, 1.5, 2.5, 3.5}) AddChord(beat0 + s, 0.4, bar, 0.55f, section, false);
    }
    // Every fourth bar and the last bar end on a run instead of the hook.
    auto isRunBar = [&](int barInSection) { return barInSection % 4 == 3 || barInSection == sec.bars - 1; };
    if (b % 2 == 0) {
      // The hook must stop where the run starts. In an 8-bar drop the hook of bar 2 is cut at beat
      // 7, since bar 3 gives its last beat to a run; that of bar 6 is cut at 6, since the final
      // bar gives two.
      double cut = 8.0;
      if (isRunBar(b))
        cut = b == sec.bars - 1 ? 2.0 : 3.0;
      else if (b + 1 < sec.bars && isRunBar(b + 1))
        cut = b + 1 == sec.bars - 1 ? 6.0 : 7.0;
      WriteLeadMotif(dropMotif_, section, bar, b, 0, false, cut);
    }
    if (isRunBar(b)) {
      // The direction alternates every four bars: in an 8-bar drop the run in bar 3 rises and the
      // one in bar 7 falls.
      const bool rising = (b / 4) % 2 == 0;
      if (b == sec.bars - 1)
        WriteRun(section, bar, beat0 + 2, 8, rising);
      else
        WriteRun(section, bar, beat0 + 3, 4, rising);
    }
  }

  void WriteDropBass(int section, double beat0, int bar) {
    const int root = ScaleNote(ChordDegree(bar), Style().rootMidi - 24);
    const std::string& g = Style().groove;
    if (g == "four") {
      // Plays between the kicks, which this groove has on every beat.
      for (double s : {0.5, 1.5, 2.5, 3.5}) Add(Part::Bass, beat0 + s, 0.45, root, 0.9f, section);
    } else if (g == "break") {
      for (int k = 0; k < 8; ++k)
        Add(Part::Bass, beat0 + k * 0.5, 0.45, k % 4 == 3 ? root + 12 : root, 0.9f, section);
    } else if (g == "half") {
      // These three notes start exactly with the kicks of the half groove.
      Add(Part::Bass, beat0, 1.5, root, 1.0f, section);
      Add(Part::Bass, beat0 + 1.75, 0.75, root, 0.9f, section);
      Add(Part::Bass, beat0 + 3.5, 0.5, root + 12, 0.8f, section);
    } else {
      for (int k = 0; k < 8; ++k)
        Add(Part::Bass, beat0 + k * 0.5, 0.45, k % 2 ? root + 12 : root, 0.85f, section);
    }
  }

  void WriteBreakBar(int section, int b, double beat0, int bar, bool secondHalf) {
    // Chords held over two bars in the second half: the long multi-hit notes.
    if (!secondHalf || b % 2 == 0) AddChord(beat0, secondHalf ? 8 : 4, bar, 0.6f, section, true);
    Add(Part::Bass, beat0, 4, ScaleNote(ChordDegree(bar), Style().rootMidi - 24), 0.5f, section);
    const auto chord = ChordPitches(bar, false);
    for (int i = 0; i < 8; ++i) Add(Part::Arp, beat0 + i * 0.5, 0.5, chord[(i * 2) % 3] + 24, 0.4f, section);
    if (secondHalf)
      for (int i = 0; i < 4; ++i) Add(Part::HatClosed, beat0 + i + 0.5, 0.25, 0, 0.35f, section);
    if (!secondHalf && b % 2 == 0) {
      // A slow version of the verse line, two notes per bar.
      const int pitch =
          ScaleNote(ChordDegree(bar) + verseMotif_[b % verseMotif_.size()].degree, Style().rootMidi);
      Add(Part::Lead, beat0, 2, pitch, 0.6f, section);
      Add(Part::Lead, beat0 + 2, 2, ScaleNote(ChordDegree(bar) + 2, Style().rootMidi), 0.55f, section);
    }
  }

  void WriteOutroBar(int section, int b, double beat0, int bar, bool secondHalf) {
    const Section& sec = score_.sections[section];
    if (b == 0) Add(Part::Crash, beat0, 4, 0, 0.7f, section);
    if (!secondHalf) {
      WriteGrooveDrums(section, beat0, 0.7f, false);
      Add(Part::Bass, beat0, 3.5, ScaleNote(ChordDegree(bar), Style().rootMidi - 24), 0.6f, section);
      WriteLeadMotif(verseMotif_, section, bar, b, 0, true, 8.0);
    } else {
      for (int i = 0; i < 4; ++i) Add(Part::HatClosed, beat0 + i + 0.5, 0.25, 0, 0.3f, section);
      if (b % 2 == 0) Add(Part::Kick, beat0, 0.5, 0, 0.6f, section);
    }
    const bool last = b == sec.bars - 1;
    // The final chord and crash last six beats and so ring two beats past the last bar.
    AddChord(beat0, last ? 6 : 4, bar, last ? 0.6f : 0.45f, section, true);
    if (last) Add(Part::Crash, beat0, 6, 0, 0.5f, section);
  }

  engine::Random rng_;
  SongScore score_;
  // The verse motif also returns in the break and the outro, so changing it alters all three.
  Motif verseMotif_, dropMotif_;
};

}  // namespace

SongScore Composer::Compose(const SongStyle& style) { return Writer(style).Compose(); }

}  // namespace contentbuild
