/*
 * Builds a small label and shows it only while a replayed run is active. The component sits on the
 * holder and switches just the pill below it, so hiding the banner leaves the holder itself
 * active.
 */
#include "gameplay/ReplayBanner.h"

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/ReplayTape.h"
#include "base/UiFactory.h"

ReplayBanner* ReplayBanner::Build(engine::GameObject* canvas) {
  // Below the fever bar, clear of the score, the hearts and the stars.
  engine::GameObject* holder = UiFactory::Node("ReplayBanner", canvas, {0.0f, 392.0f}, {220.0f, 60.0f});
  auto* component = holder->AddComponent<ReplayBanner>();
  engine::Image* pill = UiFactory::Picture("Banner", holder, {0.0f, 0.0f}, {220.0f, 60.0f}, "btn_purple");
  pill->SetRaycastTarget(false);
  engine::Text* text = UiFactory::Label("Text", pill->gameObject(), {0.0f, 0.0f}, {200.0f, 56.0f}, "Replay", 36);
  text->SetRaycastTarget(false);
  component->banner = pill->gameObject();
  pill->gameObject()->SetActive(false);
  return component;
}

void ReplayBanner::Update() {
  GameManager* game = GameManager::Instance();
  const bool shown = ReplayTape::ReplayedRun() && game && game->IsRunActive();
  // The state is checked every frame but set only when it changes; a banner that no longer exists
  // is skipped.
  if (engine::GameObject* b = banner.Get(); b && b->activeSelf() != shown) b->SetActive(shown);
}
