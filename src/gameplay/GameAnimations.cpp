/*
 * Builds short tween sequences on HUD and scene objects, fires animator triggers and sets the skin
 * of the finish skeleton. A null object is accepted and ignored, so callers can pass parts that
 * the scene lacks. Nothing is kept between calls but the finish skin, which is stored in a
 * component on the object itself.
 */
#include "gameplay/GameAnimations.h"

#include "engine/anim/Animator.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/core/Transform.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "player/PlaySettings.h"

namespace {
// The skin last asked of a finish animation (kept even when the skeleton has no such skin).
struct FinishSkinRecord : engine::Component {
  std::string skin;
};
}  // namespace

// The peak is relative to the resting size: a peak of 1.2 with a rest of 0.5 swells to 0.6 and
// settles at 0.5.
void GameAnimations::Pulse(engine::GameObject* target, float peak, float up, float down, float rest) {
  if (!target) return;
  engine::Transform* t = &target->transform();
  engine::Sequence::Create()
      .Append(engine::Tween::Scale(t, peak * rest, up))
      .Append(engine::Tween::Scale(t, rest, down));
}

void GameAnimations::SightPulse(engine::GameObject* sight, float peak, float up, float down) {
  if (!sight) return;
  engine::Tween::KillTarget(&sight->transform());
  Pulse(sight, peak, up, down);
}

void GameAnimations::ShowThenFade(engine::GameObject* text, float in, float hold, float out) {
  auto* g = text ? text->GetComponent<engine::Graphic>() : nullptr;
  if (!g) return;
  engine::Tween::KillTarget(g);
  engine::Sequence::Create()
      .Append(engine::Tween::Fade(g, 1.0f, in))
      .AppendInterval(hold)
      .Append(engine::Tween::Fade(g, 0.0f, out));
}

void GameAnimations::FlashGroup(engine::GameObject* mask, float in, float hold, float out, int loops) {
  // The peak alpha is read from PlaySettings when the flash is built, so a setting changed
  // meanwhile takes effect with the next flash.
  auto* group = mask ? mask->GetComponent<engine::CanvasGroup>() : nullptr;
  if (!group) return;
  engine::Sequence::Create()
      .Append(engine::Tween::Fade(group, PlaySettings::FlashScale(), in))
      .AppendInterval(hold)
      .Append(engine::Tween::Fade(group, 0.0f, out))
      .SetLoops(loops);
}

void GameAnimations::Blink(engine::GameObject* image, float half, int loops) {
  auto* g = image ? image->GetComponent<engine::Graphic>() : nullptr;
  // A loop count of zero or less is turned away before KillTarget, so such a call leaves a running
  // blink as it is.
  if (!g || loops <= 0) return;
  engine::Tween::KillTarget(g);
  engine::Sequence::Create()
      .Append(engine::Tween::Fade(g, 0.0f, half))
      .Append(engine::Tween::Fade(g, 1.0f, half))
      .SetLoops(loops);
}

void GameAnimations::MoveLocalZ(engine::GameObject* target, float z, float seconds) {
  if (target) engine::Tween::LocalMoveZ(&target->transform(), z, seconds);
}

void GameAnimations::FireTrigger(engine::GameObject* animatorObject, const std::string& trigger) {
  if (auto* animator = animatorObject ? animatorObject->GetComponent<engine::Animator>() : nullptr) {
    animator->SetTrigger(trigger);
  }
}

void GameAnimations::ShowFinishAnimation(engine::GameObject* fullCombo, const std::string& skin) {
  if (!fullCombo) return;
  auto* record = fullCombo->GetComponent<FinishSkinRecord>();
  // Later calls on the same object reuse its record, so it holds one skin, the latest.
  if (!record) record = fullCombo->AddComponent<FinishSkinRecord>();
  record->skin = skin;
  if (auto* skeleton = fullCombo->GetComponentInChildren<engine::SkeletonAnimation>(true)) {
    // The skin is set before Initialize, and the skeleton is activated last.
    skeleton->SetSkin(skin);
    skeleton->Initialize();
    skeleton->gameObject()->SetActive(true);
  }
}

std::string GameAnimations::FinishSkin(engine::GameObject* fullCombo) {
  // A null object and one that never had a finish animation both give an empty string.
  auto* record = fullCombo ? fullCombo->GetComponent<FinishSkinRecord>() : nullptr;
  return record ? record->skin : std::string();
}
