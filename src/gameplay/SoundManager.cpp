#include "gameplay/SoundManager.h"

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/random/Random.h"
#include "gameplay/GlobalColck.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {
// A weak handle: an engine torn down without lifecycle calls leaves no dangling instance.
engine::Ref<SoundManager> g_instance;
}

SoundManager* SoundManager::Instance() { return g_instance.Get(); }

void SoundManager::Awake() {
  g_instance = this;
  if (!backgourndMusic) backgourndMusic = gameObject()->AddComponent<engine::AudioSource>();
  backgourndMusic->SetVolume(PlayerLocalData::BgmVolume());
  AudioManager::SetRunMusic(backgourndMusic);
  GlobalColck::FollowMusic(backgourndMusic);
  soundNames = {MusicName::typeOne, MusicName::typeTwo,    MusicName::typeThree,
                MusicName::typeFour, MusicName::typeOneCool, MusicName::brokeCoin};
  using engine::Component;
  EventManager<GameSceneEvent, bool>::AddListener(GameSceneEvent::GameStart, this, [this](Component*, bool) { OnGameStart(); });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::GamePause, this, [this](Component*) { OnGamePause(); });
}

void SoundManager::OnDestroy() {
  gunSeq.Kill();
  if (g_instance.Is(this)) g_instance = nullptr;
}

void SoundManager::SetBackMusic(std::shared_ptr<engine::AudioClip> audio, bool builtIn) {
  GlobalColck::ResetTrackTime();
  clip_ = std::move(audio);
  builtInClip_ = builtIn;
  if (backgourndMusic) {
    backgourndMusic->Stop();
    backgourndMusic->SetClip(clip_);
    // The player's music setting, as it stands when the run is set up.
    backgourndMusic->SetVolume(PlayerLocalData::BgmVolume());
  }
}

void SoundManager::SetMusicPitch(float pitch) {
  if (backgourndMusic) backgourndMusic->SetPitch(pitch);
}

void SoundManager::SetGunInterval(float songBpm) { gunInterval = songBpm > 0.0f ? 60.0f / songBpm * 1.05f : 0.0f; }

void SoundManager::SetTrackTime(int time) {
  if (!backgourndMusic || !clip_) return;
  backgourndMusic->SetTimeSamples(static_cast<int64_t>(time * 0.001 * clip_->frequency()));
}

void SoundManager::RecycleAudio() {
  if (backgourndMusic) {
    backgourndMusic->Stop();
    backgourndMusic->SetClip(nullptr);
  }
  // A built-in song leaves the resource cache; a downloaded clip dies with its last reference.
  if (builtInClip_ && clip_) engine::AudioResources::Unload(clip_);
  clip_.reset();
}

void SoundManager::PlayEffect(const std::string& name) {
  if (g_instance) g_instance->effectCounts[name] += 1;
  AudioManager::Instance()->PlaySound(name, true, false);
}

void SoundManager::OnGameStart() {
  GlobalColck::stopwatch().Start();
  if (!backgourndMusic || !clip_) return;
  // Seek first, then play: the music starts where the track clock stands (0 at a run's start,
  // the paused position after a pause), with no mixer period of the old position in between.
  SetTrackTime(GlobalColck::GetTrackTime());
  if (backgourndMusic->isPaused()) {
    backgourndMusic->UnPause();
  } else {
    backgourndMusic->Play();
  }
  GlobalColck::OnMusicStarted();
}

void SoundManager::OnGamePause() {
  GlobalColck::stopwatch().Stop();
  if (!backgourndMusic) return;
  backgourndMusic->Pause();
  GlobalColck::OnMusicPaused();
}

void SoundManager::PlayGunSound() {
  PlayEffect("btn" + std::to_string(gunRandom_.Range(1, 4)));
}

void SoundManager::OnNoteHit(NoteType type, int hitsLeft) {
  // One gun sound, one beat (plus 5 %) after the latest hit: every hit restarts the wait.
  gunSeq.Kill();
  gunSeq = engine::Sequence::Create(this).AppendInterval(gunInterval).AppendCallback([this] { PlayGunSound(); });
  if (type == NoteType::Normal) return;
  const auto index = static_cast<size_t>(type);
  if (type == NoteType::MoreHit && hitsLeft == 0) {
    PlayEffect(MusicName::typeFour_2);
  } else if (index < soundNames.size()) {
    PlayEffect(soundNames[index]);
  }
}
