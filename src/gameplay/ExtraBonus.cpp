/*
 * Answers each GetCoin event by counting the coin in the current run, showing the counter and
 * flying a clone of the coin image to it. The number on screen changes in Land, when the flight
 * ends, so it trails the run's own count by 0.7 s. Update hides the counter once kShowSeconds pass
 * without another coin; time and isTimeCount carry that wait from OnGetCoin to Update.
 */
#include "gameplay/ExtraBonus.h"

#include <string>

#include "engine/app/Engine.h"
#include "engine/time/Time.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/Run.h"
#include "gameplay/TouchLogic.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {
constexpr float kIconFlightSeconds = 0.7f;
}

void ExtraBonus::Start() {
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::GetCoin, this,
                                            [this](engine::Component*) { OnGetCoin(); });
  Show(false);
}

void ExtraBonus::Show(bool shown) {
  // Switches these three children alone, so a coin clone in flight, which is also a child here,
  // keeps its own state.
  for (engine::Transform* child : gameObject()->transform().children()) {
    if (child->gameObject() == coinImg || child->gameObject() == coinLight ||
        child->gameObject() == coinText) {
      child->gameObject()->SetActive(shown);
    }
  }
}

void ExtraBonus::OnGetCoin() {
  isTimeCount = true;
  // Each coin restarts the wait: coins at 0 s and 0.8 s keep the counter up until 1.8 s.
  time = 0.0f;
  Show(true);
  GameManager* game = GameManager::Instance();
  if (!game) return;
  game->run().AddCoin();
  if (coinImg) FlyCoin();
}

void ExtraBonus::FlyCoin() {
  engine::Transform& counter = gameObject()->transform();
  engine::GameObject* clone = engine::Instantiate(coinImg, &counter);
  clone->SetActive(true);
  // Starts where the sight is, in the counter's own space.
  TouchLogic* touch = TouchLogic::Instance();
  if (touch && touch->SightObj) {
    clone->transform().SetLocalPosition(
        counter.InverseTransformPoint(touch->SightObj->transform().position()));
  }
  // The clone shares coinImg's parent, so this local position serves as the target without
  // conversion.
  const glm::vec3 icon = coinImg->transform().localPosition();
  engine::Transform* t = &clone->transform();
  // The two curves make the coin fly in an arc.
  engine::Tween::LocalMoveY(t, icon.y, kIconFlightSeconds)
      .SetEase(flightRandom_.Range(0, 2) == 0 ? engine::Ease::InSine : engine::Ease::OutSine);
  // The delayed steps hold the clone weakly and test it before destroying, in case it has gone
  // first.
  const engine::Ref<engine::GameObject> held(clone);
  engine::Tween::LocalMoveX(t, icon.x, kIconFlightSeconds).SetEase(engine::Ease::Linear).OnComplete([this, held] {
    Land();
    engine::Engine::Get().delays().After(0.2, [held] {
      if (held) engine::Destroy(held.Get());
    });
  });
}

void ExtraBonus::Land() {
  if (coinLight) {
    engine::Transform* light = &coinLight->transform();
    light->SetLocalScale(glm::vec3(0.0f));
    // Coins can land in quick succession; without this two sequences would scale the same light at
    // once.
    engine::Tween::KillTarget(light);
    engine::Sequence::Create()
        .Append(engine::Tween::Scale(light, 1.0f, 0.2f))
        .Append(engine::Tween::Scale(light, 0.0f, 0.1f));
  }
  if (coinText) {
    engine::Transform* text = &coinText->transform();
    text->SetLocalScale(glm::vec3(1.0f));
    engine::Tween::KillTarget(text);
    engine::Sequence::Create()
        .Append(engine::Tween::Scale(text, 1.1f, 0.2f))
        .Append(engine::Tween::Scale(text, 1.0f, 0.1f));
    if (auto* label = coinText->GetComponent<engine::Text>(); label && GameManager::Instance()) {
      label->SetText(std::to_string(GameManager::Instance()->run().ExtraCoinNum));
    }
  }
}

void ExtraBonus::Update() {
  if (!isTimeCount) return;
  time += static_cast<float>(engine::Time::Get().deltaTime());
  if (time >= kShowSeconds) {
    Show(false);
    isTimeCount = false;
  }
}
