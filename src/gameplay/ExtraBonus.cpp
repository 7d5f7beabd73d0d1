#include "gameplay/ExtraBonus.h"

#include <string>

#include "engine/time/Time.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "ui/EventManager.h"
#include "ui/GameSceneEvent.h"

void ExtraBonus::Start() {
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::GetCoin, this, [this](engine::Component*) { OnGetCoin(); });
  Show(false);
}

void ExtraBonus::Show(bool shown) {
  for (engine::Transform* child : gameObject()->transform().children()) child->gameObject()->SetActive(shown);
}

void ExtraBonus::OnGetCoin() {
  isTimeCount = true;
  time = 0.0f;
  Show(true);
  GameManager* game = GameManager::Instance();
  if (!game) return;
  game->ExtraCoinNum += 1;
  if (auto* text = coinText ? coinText->GetComponent<engine::Text>() : nullptr) {
    text->SetText(std::to_string(game->ExtraCoinNum));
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
