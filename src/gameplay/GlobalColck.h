#pragma once
#include "engine/time/Stopwatch.h"

// The track clock: a stopwatch whose reading, times the song speed, is the position on the music
// track in milliseconds. The music player starts and stops it together with the music.
class GlobalColck {
 public:
  GlobalColck() = delete;

  static engine::Stopwatch& stopwatch();
  // Elapsed milliseconds times NoteManager's SongSpeed, truncated toward zero.
  static int GetTrackTime();
  // A new, stopped stopwatch at zero.
  static void ResetTrackTime();
};
