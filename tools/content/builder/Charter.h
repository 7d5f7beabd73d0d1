#pragma once
#include <vector>

#include "ChartNote.h"
#include "SongScore.h"

namespace contentbuild {

enum class ChartLevel { Normal, Hard };

// Charts a level from the composed song: what the drums, the lead, the held chords and the runs
// play becomes notes, picked by priority and thinned to what the difficulty allows.
class Charter {
 public:
  static std::vector<ChartNote> Chart(const SongScore& score, ChartLevel level);
  // Last moment a note of the level still occupies the track (a multi-hit note's repeats included).
  static int LastNoteEndMs(const std::vector<ChartNote>& notes);
};

}  // namespace contentbuild
