#pragma once
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class AudioSource;
}

// The persistent player of short sound effects by name and of the looping menu music.
// Each effect name has exactly one source, so replaying a sound restarts it instead of layering.
class AudioManager : public engine::Component {
 public:
  // Made on first use on a new object "AudioManager" that survives scene loads.
  static AudioManager* Instance();
  static bool HasInstance();

  void Awake() override;
  void OnDestroy() override;

  void PlaySound(const std::string& name, bool isRePlay = true, bool isLoop = false);
  void StopSound(const std::string& name);
  void SetSoundVolume(float value);
  // The music volume: the menu music and the run's music (SoundManager).
  void SetBgmVolume(float value);
  // The run's song follows the music setting too, also mid-run: the run's music registers its
  // source here (the source's death ends it).
  static void SetRunMusic(engine::AudioSource* source);
  void PlayBGM();
  void StopBGM();
  void PauseBGM();
  void PlayAudio(engine::AudioSource* audio);

  bool turnBGM = true;
  bool turnSound = true;
  engine::AudioSource* BGM = nullptr;
  std::map<std::string, engine::AudioSource*> audioDict;

 private:
  engine::AudioSource* MakeSource(const std::string& name, float volume);
  static engine::Ref<AudioManager>& Current();
};
