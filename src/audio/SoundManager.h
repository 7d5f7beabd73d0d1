#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/random/Random.h"
#include "engine/tween/Sequence.h"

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

  void SetBackMusic(std::shared_ptr<engine::AudioClip> audio);
  std::shared_ptr<engine::AudioClip> GetBackMusic() const { return clip_; }
  void SetMusicPitch(float pitch);
  void SetGunInterval(float songBpm);
  // Moves the music to `time` milliseconds of the track.
  void SetTrackTime(int time);
  void RecycleAudio();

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
  void OnNoteTrigger(class NoteObject* note);
  void OnGameStart();
  void OnGamePause();
  void PlayGunSound();
  std::shared_ptr<engine::AudioClip> clip_;
  // Which gun sound plays is cosmetic: its draws stay out of the game's random sequence.
  engine::Random gunRandom_{0x9a17c0deULL};
};
