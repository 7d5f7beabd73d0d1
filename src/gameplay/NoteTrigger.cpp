/*
 * Turns a collider entering the hit volume into a judgement by sideways distance. The hit error is
 * recorded first, then NoteCool or NotePerfect is posted, and NoteTrigger comes last, so the
 * judgement is out before the hit is dispatched.
 */
#include "gameplay/NoteTrigger.h"

#include <cmath>
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "gameplay/GameManager.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/Run.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

void NoteTrigger::OnTriggerEnter(engine::Collider& other) {
  NoteObject* note = other.gameObject()->GetComponent<NoteObject>();
  if (!note || !note->IsCanTouch) return;
  const float d = std::fabs(note->gameObject()->transform().localPosition().x -
                            gameObject()->transform().localPosition().x);
  if (const std::optional<Judgement> judgement = Run::Judge(note->Type, d)) {
    RecordHitError(*note);
    const GameSceneEvent event =
        *judgement == Judgement::Cool ? GameSceneEvent::NoteCool : GameSceneEvent::NotePerfect;
    EventManager<GameSceneEvent, NoteType>::PostNotification(event, this, note->Type);
  }
  // Posted even when Run::Judge gives no judgement, so such a contact still reaches the hit
  // dispatch.
  EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteTrigger, this, note);
}

void NoteTrigger::OnTriggerExit(engine::Collider& other) {
  NoteObject* note = other.gameObject()->GetComponent<NoteObject>();
  // A multi-hit note that leaves the volume with hits left flies on, and can then still reach the
  // miss depth.
  if (note && note->Type == NoteType::MoreHit && note->Length > 0) note->IsCanMove = true;
}

void NoteTrigger::RecordHitError(const NoteObject& note) {
  GameManager* game = GameManager::Instance();
  NoteManager* spawner = NoteManager::Instance();
  if (!game || !spawner || note.Index < 0 || note.Index >= static_cast<int>(spawner->NoteList.size())) return;
  // On the clock the notes are judged on, so a player's audio offset moves the errors too.
  const int due = spawner->NoteList[static_cast<size_t>(note.Index)].Time;
  // A positive error is a late hit: a note due at 10000 and touched at 10030 gives 30.
  game->run().stats.AddHitError(GlobalColck::GetJudgedTime() - due);
}
