#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/random/Random.h"
#include "engine/tween/Sequence.h"
#include "gameplay/NoteType.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

// Plays the music of a run in step with the track clock (starting, pausing and seeking them
// together), follows the song speed with the music's pitch, plays the hit sounds of notes by kind
// and a "gun" sound one beat after the last hit. The music source plays on the engine's audio device
// (silent in headless runs, where its position follows the stepped clock).
class SoundManager : public engine::Component {
 public:
  static SoundManager* Instance();

  void Awake() override;
  void OnDestroy() override;

  // The run's music; a built-in clip leaves the resource cache when the run's music is recycled.
  void SetBackMusic(std::shared_ptr<engine::AudioClip> audio, bool builtIn = false);
  std::shared_ptr<engine::AudioClip> GetBackMusic() const { return clip_; }
  void SetMusicPitch(float pitch);
  void SetGunInterval(float songBpm);
  // Moves the music to `time` milliseconds of the track.
  void SetTrackTime(int time);
  void RecycleAudio();

  // A note was hit (its kind, and the hits a multi-hit note has left): its hit sound now, and the
  // gun sound one beat after the last hit. The spawner tells it, after the note took the hit.
  void OnNoteHit(NoteType type, int hitsLeft);

  // A sound effect by name (built-in "Sounds/" + name).
  static void PlayEffect(const std::string& name);

  std::vector<std::string> soundNames;
  // The pending gun sound.
  engine::Sequence gunSeq;
  float gunInterval = 0.0f;

  // Plays the run's music (scene data; made at creation when absent).
  engine::AudioSource* backgourndMusic = nullptr;

  // How often each effect was played in this scene, for checks.
  std::map<std::string, int> effectCounts;

 private:
  void OnGameStart();
  void OnGamePause();
  void PlayGunSound();
  std::shared_ptr<engine::AudioClip> clip_;
  bool builtInClip_ = false;
  // Which gun sound plays is cosmetic: its draws stay out of the game's random sequence.
  engine::Random gunRandom_{0x9a17c0deULL};
};
