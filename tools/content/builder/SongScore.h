#pragma once
#include <vector>

#include "SongStyle.h"

namespace contentbuild {

// Which instrument plays a musical event; the charter reads the same events the synthesizer plays.
enum class Part { Kick, Snare, Clap, HatClosed, HatOpen, Crash, Riser, Bass, Chord, Lead, Arp };

struct MusicEvent {
  double beat = 0;    // start, in beats from the first downbeat
  double length = 0;  // in beats
  Part part = Part::Kick;
  int pitch = 0;  // MIDI note; for chords the root (the voicing is in chordPitches)
  float velocity = 1;
  int section = 0;
  bool run = false;  // part of a fast arpeggio run
  std::vector<int> chordPitches;
};

struct Section {
  SectionKind kind = SectionKind::Verse;
  int startBar = 0;
  int bars = 0;
  double StartBeat() const { return startBar * 4.0; }
  double EndBeat() const { return (startBar + bars) * 4.0; }
};

// The composed song: its beat grid, its form and every event, in beats.
struct SongScore {
  SongStyle style;
  std::vector<Section> sections;
  std::vector<MusicEvent> events;
  double leadInSeconds = 0.25;  // silence before the first downbeat
  double tailSeconds = 2.5;     // ring-out after the last bar
  int totalBars = 0;

  double SecondsPerBeat() const { return 60.0 / style.bpm; }
  double BeatToSeconds(double beat) const { return leadInSeconds + beat * SecondsPerBeat(); }
  int BeatToMs(double beat) const { return static_cast<int>(BeatToSeconds(beat) * 1000.0 + 0.5); }
  double LengthSeconds() const { return BeatToSeconds(totalBars * 4.0) + tailSeconds; }
};

}  // namespace contentbuild
