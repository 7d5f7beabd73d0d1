#include "gameplay/GlobalColck.h"

#include "gameplay/NoteManager.h"

engine::Stopwatch& GlobalColck::stopwatch() {
  static engine::Stopwatch watch;
  return watch;
}

int GlobalColck::GetTrackTime() {
  // Before the first run is set up the song speed is 0, and so is the track.
  const float speed = NoteManager::Instance() ? NoteManager::Instance()->SongSpeed : 0.0f;
  return static_cast<int>(static_cast<float>(stopwatch().ElapsedMilliseconds()) * speed);
}

void GlobalColck::ResetTrackTime() { stopwatch() = engine::Stopwatch(); }
