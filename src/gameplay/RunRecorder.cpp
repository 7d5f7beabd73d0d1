#include "gameplay/RunRecorder.h"

#include <algorithm>

#include "gameplay/GameManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/Run.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"
#include "content/GamePlayList.h"

void RunRecorder::Awake() {
  using engine::Component;
  // Each run counts from zero (a recorder may outlive many runs of a session).
  EventManager<MainSceneEvent, GamePlayList>::AddListener(MainSceneEvent::GamePlay, this,
                                                          [this](Component*, GamePlayList) { Reset(); });
  // Registered after the controller, so the combo read here already counts this hit.
  EventManager<GameSceneEvent, NoteType>::AddListener(GameSceneEvent::NotePerfect, this,
                                                      [this](Component*, NoteType) {
                                                        ++perfect;
                                                        if (GameManager* game = GameManager::Instance())
                                                          maxCombo = std::max(maxCombo, game->run().Combo);
                                                      });
  EventManager<GameSceneEvent, NoteType>::AddListener(GameSceneEvent::NoteCool, this,
                                                      [this](Component*, NoteType) { ++cool; });
  EventManager<GameSceneEvent, NoteObject*>::AddListener(GameSceneEvent::NoteMiss, this,
                                                         [this](Component*, NoteObject*) {
                                                           ++miss;
                                                           TakeCombo();
                                                         });
  EventManager<GameSceneEvent, NoteObject*>::AddListener(GameSceneEvent::NoteTrigger, this,
                                                         [this](Component*, NoteObject* n) {
                                                           if (n && n->Type == NoteType::Boom) ++bombsHit;
                                                         });
  EventManager<GameSceneEvent, bool>::AddListener(GameSceneEvent::Resurrect, this,
                                                  [this](Component*, bool revived) {
                                                    if (!revived) gaveUp = true;
                                                  });
}

// A recorder made before the game scene hears each hit before the controller counts it; the
// streak is read again at every miss and at the end of every frame, so it is never one short.
void RunRecorder::LateUpdate() { TakeCombo(); }

void RunRecorder::TakeCombo() {
  if (GameManager* game = GameManager::Instance()) maxCombo = std::max(maxCombo, game->run().Combo);
}

void RunRecorder::Reset() {
  perfect = cool = miss = bombsHit = maxCombo = 0;
  gaveUp = false;
}
