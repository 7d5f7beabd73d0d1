#pragma once
#include "engine/audio/ClockSteering.h"
#include "engine/core/Object.h"
#include "engine/time/Stopwatch.h"

namespace engine {
class AudioSource;
}

// The track clock: a stopwatch whose reading, times the song speed, is the position on the music
// track in milliseconds. The music player starts and stops it together with the music.
//
// On a real output the device plays on its own crystal and reports its position only once per
// mixer period, so the bare stopwatch drifts away from what the player hears. While the followed
// music plays on such a device, the reading is steered toward the heard position (a bounded slew
// per frame, never backwards); on the silent device the reading is the bare stopwatch formula.
class GlobalColck {
 public:
  GlobalColck() = delete;

  static engine::Stopwatch& stopwatch();
  // Milliseconds of music position: elapsed milliseconds times NoteManager's SongSpeed (a
  // change of speed applies from the moment it is seen), truncated toward zero; steered toward
  // the heard music on a real output.
  static int GetTrackTime();
  // The track time the notes are judged on: the music position less the player's audio offset,
  // so a player who acts late on what they hear meets the notes in time. The music is not moved.
  static int GetJudgedTime();
  // Milliseconds the player acts late on what they hear (latched at each run's set-up).
  static void SetJudgeOffsetMs(int ms);
  static int JudgeOffsetMs();
  // A new, stopped stopwatch at zero.
  static void ResetTrackTime();

  // The music the clock keeps in step with (the run's music source); null follows nothing.
  static void FollowMusic(engine::AudioSource* music);
  // The followed music was started at the current reading: the clock waits until it is heard.
  static void OnMusicStarted();
  // The followed music was paused: the reading moves up to where its sound ended.
  static void OnMusicPaused();
  // Off: the bare stopwatch formula everywhere (for measurements of the drift).
  static void SetSteering(bool on);

 private:
  struct State;
  static State& state();
  static double BaseMilliseconds();
  static bool Steered();
};
