/*
 * Plays named sound effects and the looping menu music through audio sources it makes on its own
 * game object when first needed. Effect sources are kept in audioDict by name and reused; the menu
 * music has one source of its own. Volume settings are read when a source is made, and the two
 * volume setters bring existing sources up to date.
 */
#include "audio/AudioManager.h"

#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "audio/MusicName.h"
#include "player/PlayerLocalData.h"

namespace {
// A weak handle outside the instance, so the song can be registered before an AudioManager exists
// and reads as null once its source is destroyed.
engine::Ref<engine::AudioSource>& RunMusic() {
  static engine::Ref<engine::AudioSource> music;
  return music;
}
}  // namespace

void AudioManager::SetRunMusic(engine::AudioSource* source) { RunMusic() = engine::Ref<engine::AudioSource>(source); }

engine::Ref<AudioManager>& AudioManager::Current() {
  static engine::Ref<AudioManager> current;
  return current;
}

AudioManager* AudioManager::Instance() {
  if (AudioManager* existing = Current().Get()) return existing;
  engine::GameObject* go = engine::GameObject::Create("AudioManager");
  engine::DontDestroyOnLoad(go);
  return go->AddComponent<AudioManager>();
}

bool AudioManager::HasInstance() { return static_cast<bool>(Current()); }

void AudioManager::Awake() {
  // The first instance stays the current one; a later one leaves the handle alone, and OnDestroy
  // clears it only for the instance it names.
  if (!Current()) Current() = engine::Ref<AudioManager>(this);
}

void AudioManager::OnDestroy() {
  if (Current().Is(this)) Current() = nullptr;
}

engine::AudioSource* AudioManager::MakeSource(const std::string& name, float volume) {
  auto* source = gameObject()->AddComponent<engine::AudioSource>();
  // A name without a built-in sound gets a source without a clip: playing it is silent.
  auto clip = engine::AudioResources::Load(std::string("Sounds/") + name);
  if (!clip) engine::Log::Warnf("Audio", "no built-in sound \"{}\"", name);
  source->SetClip(std::move(clip));
  source->SetVolume(volume);
  return source;
}

void AudioManager::PlaySound(const std::string& name, bool isRePlay, bool isLoop) {
  if (!turnSound) return;
  auto it = audioDict.find(name);
  if (it == audioDict.end()) it = audioDict.emplace(name, MakeSource(name, PlayerLocalData::SoundsVolume())).first;
  engine::AudioSource* source = it->second;
  // Set even when the sound is left running: with isRePlay false a playing source is not
  // restarted, but its loop flag still changes.
  source->SetLoop(isLoop);
  if (!source->isPlaying() || isRePlay) {
    source->Stop();
    source->Play();
  }
}

void AudioManager::StopSound(const std::string& name) {
  auto it = audioDict.find(name);
  if (it != audioDict.end()) it->second->Stop();
}

void AudioManager::SetSoundVolume(float value) {
  // Reaches only the effects played so far; a name played later takes its volume from
  // PlayerLocalData in PlaySound.
  for (auto& [name, source] : audioDict) source->SetVolume(value);
}

void AudioManager::SetBgmVolume(float value) {
  if (BGM) BGM->SetVolume(value);
  // The music setting is one for all music.
  if (engine::AudioSource* run = RunMusic().Get()) run->SetVolume(value);
}

void AudioManager::PlayBGM() {
  if (!turnBGM) return;
  if (!BGM) BGM = MakeSource(MusicName::bgm, PlayerLocalData::BgmVolume());
  if (!BGM->isPlaying()) {
    BGM->SetLoop(true);
    BGM->Play();
  }
}

void AudioManager::StopBGM() {
  if (BGM) BGM->Stop();
}

void AudioManager::PauseBGM() {
  if (BGM) BGM->Pause();
}

void AudioManager::PlayAudio(engine::AudioSource* audio) {
  if (turnSound && audio) audio->Play();
}
