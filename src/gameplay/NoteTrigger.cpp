/*
 * Turns contact with the hit volume into game events: entering posts the judgement first and the
 * note itself second, and leaving can let a MoreHit note move again.
 */
#include "gameplay/NoteTrigger.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "gameplay/NoteObject.h"
#include "ui/EventManager.h"
#include "ui/GameSceneEvent.h"

void NoteTrigger::OnTriggerEnter(engine::Collider& other) {
  NoteObject* note = other.gameObject()->GetComponent<NoteObject>();
  if (!note || !note->IsCanTouch) return;
  // Boom and Coin notes get no judgement but still reach the second notification.
  if (note->Type != NoteType::Boom && note->Type != NoteType::Coin) {
    const float d = std::fabs(note->gameObject()->transform().localPosition().x -
                              gameObject()->transform().localPosition().x);
    // The limit itself counts as Perfect: 0.15 gives NotePerfect, 0.2 gives NoteCool.
    const GameSceneEvent judgement =
        d > kPerfectDistance ? GameSceneEvent::NoteCool : GameSceneEvent::NotePerfect;
    EventManager<GameSceneEvent, NoteType>::PostNotification(judgement, this, note->Type);
  }
  EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteTrigger, this, note);
}

void NoteTrigger::OnTriggerExit(engine::Collider& other) {
  NoteObject* note = other.gameObject()->GetComponent<NoteObject>();
  // Other kinds, and a MoreHit with no Length left, keep their flag.
  if (note && note->Type == NoteType::MoreHit && note->Length > 0) note->IsCanMove = true;
}
