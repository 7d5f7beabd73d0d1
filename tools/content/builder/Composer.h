#pragma once
#include "SongScore.h"

namespace contentbuild {

// Writes the notes of a song from its style: drums by groove and section, bass on the chord roots,
// chords, a lead hook built from a two-bar motif, and arpeggio runs at the ends of phrases.
class Composer {
 public:
  static SongScore Compose(const SongStyle& style);
};

}  // namespace contentbuild
