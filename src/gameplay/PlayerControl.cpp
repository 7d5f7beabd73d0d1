/*
 * Plays an attack animation for each judgement event, Attk2 on NoteCool and Attk3 on NotePerfect,
 * whatever the note's type. The repeats of a multi-hit note post NotePerfect as well, so they also
 * play Attk3.
 */
#include "gameplay/PlayerControl.h"

#include "engine/core/GameObject.h"
#include "gameplay/GameAnimations.h"
#include "gameplay/NoteType.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

void PlayerControl::Start() {
  EventManager<GameSceneEvent, NoteType>::AddListener(
      GameSceneEvent::NoteCool, this, [this](engine::Component*, NoteType) { Attack("Attk2"); });
  EventManager<GameSceneEvent, NoteType>::AddListener(
      GameSceneEvent::NotePerfect, this, [this](engine::Component*, NoteType) { Attack("Attk3"); });
}

void PlayerControl::Attack(const std::string& tag) {
  lastAttack = tag;
  GameAnimations::FireTrigger(gameObject(), tag);
}
