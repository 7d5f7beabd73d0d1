#pragma once
// The game's own song player and track clock driven by the sync scenario: SoundManager takes the
// music and answers GameStart and GamePause, GlobalColck gives the track time.
#include "AudioSyncScenario.h"
#include "gameplay/SoundManager.h"
#include "engine/core/GameObject.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteManager.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace syncscenario {

// Builds the two components in the current scene; `steer` false measures the bare stopwatch.
inline Player MakeGamePlayer(bool steer) {
  GlobalColck::SetSteering(steer);
  auto* notes = engine::GameObject::Create("NoteManager")->AddComponent<NoteManager>();
  auto* sound = engine::GameObject::Create("SoundManager")->AddComponent<SoundManager>();
  Player p;
  p.setMusic = [sound](std::shared_ptr<engine::AudioClip> clip) { sound->SetBackMusic(std::move(clip)); };
  p.music = [sound] { return sound->backgourndMusic; };
  p.setSpeed = [notes, sound](float speed) {
    notes->SongSpeed = speed;
    sound->SetMusicPitch(speed);
  };
  p.trackTime = [] { return GlobalColck::GetTrackTime(); };
  p.start = [] { EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::GameStart, nullptr, false); };
  p.pause = [] { EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GamePause, nullptr); };
  return p;
}

}  // namespace syncscenario
