#include "gameplay/GlobalColck.h"

#include <optional>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/time/Time.h"
#include "gameplay/NoteManager.h"

struct GlobalColck::State {
  engine::Stopwatch watch;
  // Track milliseconds gathered at earlier speeds, and the stopwatch reading they end at.
  double foldedMs = 0.0;
  int64_t foldedAtMs = 0;
  float speed = 0.0f;
  engine::Ref<engine::AudioSource> music;
  engine::ClockSteering steering;
  bool steeringOn = true;
  int64_t steeredFrame = -1;
  double steeredBase = -1.0;
  double steeredReading = 0.0;
  int judgeOffsetMs = 0;
};

GlobalColck::State& GlobalColck::state() {
  static State s;
  return s;
}

engine::Stopwatch& GlobalColck::stopwatch() { return state().watch; }

double GlobalColck::BaseMilliseconds() {
  State& s = state();
  // Before the first run is set up the song speed is 0, and so is the track.
  const float speed = NoteManager::Instance() ? NoteManager::Instance()->SongSpeed : 0.0f;
  const int64_t elapsed = s.watch.ElapsedMilliseconds();
  if (speed != s.speed) {
    // Time already run keeps the speed it ran at (endless loops change it only after a reset).
    s.foldedMs += static_cast<double>(static_cast<float>(elapsed - s.foldedAtMs) * s.speed);
    s.foldedAtMs = elapsed;
    s.speed = speed;
  }
  return s.foldedMs + static_cast<double>(static_cast<float>(elapsed - s.foldedAtMs) * speed);
}

bool GlobalColck::Steered() {
  State& s = state();
  engine::AudioSource* music = s.music.Get();
  return s.steeringOn && music && music->clip() && !music->followsEngineClock();
}

int GlobalColck::GetTrackTime() {
  const double base = BaseMilliseconds();
  if (!Steered()) return static_cast<int>(base);
  State& s = state();
  const int64_t frame = engine::Time::Get().frameCount();
  // Once per frame (the reading stands still within a frame, as the engine clock does).
  if (frame != s.steeredFrame || base != s.steeredBase) {
    engine::AudioSource* music = s.music.Get();
    std::optional<double> heard;
    if (music->isPlaying()) heard = music->heardTime() * 1000.0;
    s.steeredReading = s.steering.Steer(base, heard);
    s.steeredFrame = frame;
    s.steeredBase = base;
  }
  return static_cast<int>(s.steeredReading);
}

int GlobalColck::GetJudgedTime() { return GetTrackTime() - state().judgeOffsetMs; }
void GlobalColck::SetJudgeOffsetMs(int ms) { state().judgeOffsetMs = ms; }
int GlobalColck::JudgeOffsetMs() { return state().judgeOffsetMs; }

void GlobalColck::ResetTrackTime() {
  State& s = state();
  s.watch = engine::Stopwatch();
  s.foldedMs = 0.0;
  s.foldedAtMs = 0;
  s.speed = NoteManager::Instance() ? NoteManager::Instance()->SongSpeed : 0.0f;
  s.steering.Reset();
  s.steeredFrame = -1;
}

void GlobalColck::FollowMusic(engine::AudioSource* music) { state().music = engine::Ref<engine::AudioSource>(music); }

void GlobalColck::OnMusicStarted() {
  if (!Steered()) return;
  state().steering.BeginFollowing(GetTrackTime());
  state().steeredFrame = -1;
}

void GlobalColck::OnMusicPaused() {
  if (!Steered()) return;
  State& s = state();
  engine::AudioSource* music = s.music.Get();
  const double stoppedMs = music->timeSamples() * 1000.0 / music->clip()->frequency();
  s.steering.SettleAt(stoppedMs, BaseMilliseconds());
  s.steeredFrame = -1;
}

void GlobalColck::SetSteering(bool on) { state().steeringOn = on; }
