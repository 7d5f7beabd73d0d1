/*
 * Runs a song against GlobalColck: SetBackMusic takes a clip and resets the track time, the
 * GameStart event starts the clock and the music, and GamePause halts both. Note hits arrive as
 * events too and become effects played through AudioManager.
 */
#include "audio/SoundManager.h"

#include "audio/AudioManager.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/random/Random.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteObject.h"
#include "ui/EventManager.h"
#include "ui/GameSceneEvent.h"

namespace {
SoundManager* g_instance = nullptr;
}

SoundManager* SoundManager::Instance() { return g_instance; }

void SoundManager::Awake() {
  g_instance = this;
  if (!backgourndMusic) backgourndMusic = gameObject()->AddComponent<engine::AudioSource>();
  // OnNoteTrigger indexes this list with the numeric value of NoteType, so the order must match
  // that enumeration.
  soundNames = {"passGold", "star", "passGold3", "passGold4", "passCool", "brokeCoin"};
  using engine::Component;
  // Registered with this component as owner: the bus skips destroyed owners, so OnDestroy removes
  // nothing itself.
  EventManager<GameSceneEvent, NoteObject*>::AddListener(GameSceneEvent::NoteTrigger, this,
                                                         [this](Component*, NoteObject* n) { OnNoteTrigger(n); });
  EventManager<GameSceneEvent, bool>::AddListener(GameSceneEvent::GameStart, this, [this](Component*, bool) { OnGameStart(); });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::GamePause, this, [this](Component*) { OnGamePause(); });
}

void SoundManager::OnDestroy() {
  if (g_instance == this) g_instance = nullptr;
}

void SoundManager::SetBackMusic(std::shared_ptr<engine::AudioClip> audio) {
  GlobalColck::ResetTrackTime();
  clip_ = std::move(audio);
  if (backgourndMusic) {
    backgourndMusic->Stop();
    backgourndMusic->SetClip(clip_);
  }
}

void SoundManager::SetMusicPitch(float pitch) {
  if (backgourndMusic) backgourndMusic->SetPitch(pitch);
}

// One beat lasts 60 / songBpm seconds, stretched by 5 percent: 120 gives 0.5 * 1.05 = 0.525. A
// tempo of zero or less gives 0 instead of a division by zero.
void SoundManager::SetGunInterval(float songBpm) { gunInterval = songBpm > 0.0f ? 60.0f / songBpm * 1.05f : 0.0f; }

void SoundManager::SetTrackTime(int time) {
  if (!backgourndMusic || !clip_) return;
  // Milliseconds to samples: 1500 ms at 44100 Hz is 1.5 * 44100 = 66150.
  backgourndMusic->SetTimeSamples(static_cast<int64_t>(time * 0.001 * clip_->frequency()));
}

void SoundManager::RecycleAudio() {
  // Built-in and downloaded clips are both released by dropping the last reference.
  if (backgourndMusic) {
    backgourndMusic->Stop();
    backgourndMusic->SetClip(nullptr);
  }
  clip_.reset();
}

void SoundManager::PlayEffect(const std::string& name) {
  if (g_instance) g_instance->effectCounts[name] += 1;
  AudioManager::Instance()->PlaySound(name, true, false);
}

void SoundManager::OnGameStart() {
  GlobalColck::stopwatch().Start();
  if (backgourndMusic && clip_) {
    if (backgourndMusic->isPaused()) {
      backgourndMusic->UnPause();
    } else {
      backgourndMusic->Play();
    }
  }
  // Seeks last, with the clock already started, so that fresh and resumed music both land on the
  // track time.
  SetTrackTime(GlobalColck::GetTrackTime());
}

void SoundManager::OnGamePause() {
  GlobalColck::stopwatch().Stop();
  if (backgourndMusic) backgourndMusic->Pause();
}

void SoundManager::OnNoteTrigger(NoteObject* note) {
  // Each hit takes a new number, and the delayed call plays only if its number is still the
  // latest. With an interval of 0.525, hits at 0 and 0.3 give one gun sound, at 0.825.
  const uint64_t seq = ++gunSeq_;
  engine::Engine::Get().delays().After(
      gunInterval,
      [this, seq] {
        if (seq != gunSeq_) return;
        PlayEffect("btn" + std::to_string(gunRandom_.Range(1, 4)));
      },
      engine::Ref<engine::Object>(this));
  if (!note || note->Type == NoteType::Normal) return;
  if (note->Type == NoteType::MoreHit && note->Length == 0) {
    PlayEffect("passGold4_2");
  } else {
    PlayEffect(soundNames[static_cast<size_t>(note->Type)]);
  }
}
