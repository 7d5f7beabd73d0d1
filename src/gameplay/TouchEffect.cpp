/*
 * Keeps a single hidden star and reuses it for each tap. Start creates it, and Update looks for a
 * new press, shows the star, replays its particles and moves it to the pressed point. Without a
 * star Update does nothing, so onTouchEff has to be set before Start runs.
 */
#include "gameplay/TouchEffect.h"

#include "engine/io/Resources.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameVisuals.h"

namespace {
constexpr const char* kTapStar = "ui_tapstar";
}

void TouchEffect::Start() {
  if (!onTouchEff || effect_) return;
  // The prefab is registered only if the name is still free, so several canvases can share it and
  // an existing one isn't replaced.
  if (!engine::Resources::HasPrefab(kTapStar)) {
    engine::Resources::RegisterPrefab(kTapStar, [](engine::Transform* parent) { return GameVisuals::TapStar(parent); });
  }
  engine::GameObject* star = engine::Resources::InstantiatePrefab(kTapStar, transform());
  if (!star) return;
  star->SetActive(false);
  effect_ = star;
}

void TouchEffect::Update() {
  engine::GameObject* star = effect_.Get();
  if (!star) return;
  bool tapped = false;
  glm::vec2 screen(0.0f);
  // A new first touch wins over the mouse, so one press isn't handled twice.
  if (engine::Input::touchCount() > 0 && engine::Input::GetTouch(0).phase == engine::Touch::Phase::Began) {
    tapped = true;
    screen = engine::Input::GetTouch(0).position;
  } else if (engine::Input::GetMouseButtonDown(0)) {
    tapped = true;
    screen = engine::Input::mousePosition();
  }
  GameManager* game = GameManager::Instance();
  if (!tapped || !game || game->IsPlay) return;
  star->SetActive(true);
  // Moved to the end of its siblings so that it is drawn over them.
  star->transform().SetAsLastSibling();
  if (auto* ps = star->GetComponent<engine::ParticleSystem>()) {
    ps->Simulate(0.0f);
    ps->Play();
  }
  auto* rect = engine::RectTransform::Of(gameObject());
  if (!rect) return;
  // The point is local to this object's rectangle, which is the star's parent. If the conversion
  // fails, the star plays at its previous place.
  if (auto local = engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screen)) {
    if (auto* starRect = engine::RectTransform::Of(star)) {
      starRect->SetAnchoredPosition(*local);
    } else {
      star->transform().SetLocalPosition(glm::vec3(*local, 0.0f));
    }
  }
}
