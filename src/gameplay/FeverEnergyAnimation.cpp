/*
 * Turns each GetFeverEnergy event into one throwaway clone of the energy image, moved by two
 * tweens on separate axes and destroyed kLingerSeconds after the horizontal one ends. It only
 * draws: the gauge's value is not changed here.
 */
#include "gameplay/FeverEnergyAnimation.h"

#include "engine/app/Engine.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "gameplay/TouchLogic.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

void FeverEnergyAnimation::Start() {
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::GetFeverEnergy, this,
                                            [this](engine::Component*) { OnGetFeverEnergy(); });
}

void FeverEnergyAnimation::OnGetFeverEnergy() {
  // The clone becomes a sibling of this object, not a child, so that its start and its target can
  // both be given in the parent's space.
  engine::Transform* parent = transform()->parent();
  if (!energy || !parent) return;
  engine::GameObject* clone = engine::Instantiate(energy, parent);
  clone->SetActive(true);
  engine::Transform* t = &clone->transform();
  TouchLogic* touch = TouchLogic::Instance();
  if (touch && touch->SightObj) t->SetLocalPosition(parent->InverseTransformPoint(touch->SightObj->transform().position()));
  const glm::vec3 gauge = transform()->localPosition();
  // The two curves make the energy fly in an arc.
  engine::Tween::LocalMoveY(t, gauge.y, kFlightSeconds)
      .SetEase(flightRandom_.Range(0, 2) == 0 ? engine::Ease::InSine : engine::Ease::OutSine);
  const engine::Ref<engine::GameObject> held(clone);
  engine::Tween::LocalMoveX(t, gauge.x, kFlightSeconds).SetEase(engine::Ease::Linear).OnComplete([held] {
    engine::Engine::Get().delays().After(kLingerSeconds, [held] {
      // The clone may have been destroyed before this delay ends, hence the test.
      if (held) engine::Destroy(held.Get());
    });
  });
}
