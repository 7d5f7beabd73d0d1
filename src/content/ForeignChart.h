#pragma once
#include <string>
#include <vector>

#include "content/SongCharter.h"

// A chart of a four-lane game in an open format (StepMania, osu!mania), read but not yet mapped:
// its notes in the chart's own milliseconds and columns. `ToLevel` makes one of our levels of a
// difficulty.
class ForeignChart {
 public:
  struct Note {
    enum class Kind { Tap, Hold, Mine };
    double ms = 0;     // on the music track
    int column = 0;    // 0..3
    Kind kind = Kind::Tap;
    double endMs = 0;  // a hold's end
  };

  struct Difficulty {
    std::string name;  // as the chart names it ("Hard", "Insane")
    int rank = 0;      // the format's order of difficulties, easiest first
    double meter = 0;  // the chart's own number
    std::vector<Note> notes;
  };

  std::string title, artist;
  std::string audioFile;  // as the chart names it, relative to the chart's folder
  double bpm = 0;         // the first tempo, for the song's records
  bool keysounded = false;
  std::vector<Difficulty> difficulties;

  // Hits of a multi-hit note come this often while it is held.
  static constexpr int kHoldStepMs = 100;
  // After a held note the sight needs this long to reach the next note.
  static constexpr int kAfterHoldMs = 150;

  // One sight plays one note at a time: of notes at the same moment the first kept is the held
  // one (else the leftmost), and a note that starts while a held note still runs is left out. Notes
  // before the music starts are left out too. Holds become multi-hit notes over their length,
  // mines bombs in their lane. Sorted by time.
  // Three plain notes, at a sixth, a half and five sixths of them, become the level's stars.
  static std::vector<ChartedNote> ToLevel(const std::vector<Note>& notes);
  // The difficulties ordered easiest first (rank, then meter, then fewer notes).
  void SortDifficulties();
};
