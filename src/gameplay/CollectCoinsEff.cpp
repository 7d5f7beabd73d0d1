/*
 * Spawns a burst of coins and flies them along a curve to a point, where the last step of each
 * coin's sequence destroys it and pulses a target object. CollectCoinInto turns the counter's
 * world position into the parent's local space and hands over to CollectCoin, which takes its
 * coins from MakeCoin. Nothing is awaited: the sequences run on after the call returns.
 */
#include "gameplay/CollectCoinsEff.h"

#include <vector>

#include "engine/app/Engine.h"
#include "engine/io/Resources.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {
constexpr float kStagger = 0.02f;
constexpr float kPopSeconds = 0.2f;
constexpr float kFlightSeconds = 0.4f;
constexpr float kPulseSeconds = 0.2f;
constexpr float kCoinSize = 50.0f;

engine::GameObject* BuildCoin(engine::Transform* parent) {
  engine::GameObject* coin = engine::GameObject::Create("coin", parent);
  coin->AddComponent<engine::RectTransform>()->SetSizeDelta({kCoinSize, kCoinSize});
  auto* image = coin->AddComponent<engine::Image>();
  image->SetSprite("ui_coin");
  // A flying coin must never take the press meant for the button below it.
  image->SetRaycastTarget(false);
  return coin;
}
}  // namespace

// The prefab is registered on first use, so callers need no setup step.
engine::GameObject* CollectCoinsEff::MakeCoin(engine::Transform* parent) {
  if (!engine::Resources::HasPrefab(kCoinPrefab)) engine::Resources::RegisterPrefab(kCoinPrefab, BuildCoin);
  return engine::Resources::InstantiatePrefab(kCoinPrefab, parent);
}

void CollectCoinsEff::CollectCoin(engine::Transform* parent, const glm::vec3& starPos, const glm::vec3& endPos,
                                  engine::GameObject* scaleObj) {
  if (!parent) return;
  // The target may be destroyed while coins still fly, so the callbacks hold a Ref and test it. A
  // null target still lets the coins fly and be destroyed.
  const engine::Ref<engine::GameObject> pulsed(scaleObj);
  for (int i = 0; i < kCoins; ++i) {
    engine::GameObject* coin = MakeCoin(parent);
    if (!coin) return;
    const float dx = static_cast<float>(scatter_.Range(-100, 100));
    const float dy = static_cast<float>(scatter_.Range(-40, 40));
    const glm::vec3 p = starPos + glm::vec3(dx, dy, 0.0f);
    engine::Transform* t = &coin->transform();
    t->SetLocalPosition(p);
    t->SetLocalScale(glm::vec3(0.0f));
    // Two bends before the counter, so the coins swing up into it.
    const std::vector<glm::vec3> path = {
        parent->TransformPoint({endPos.x - 20.0f, (endPos.y - p.y) * 0.6f, endPos.z}),
        parent->TransformPoint({endPos.x - 20.0f, (endPos.y - p.y) * 0.9f, endPos.z}),
        parent->TransformPoint(endPos)};
    // The wait is used twice, before the pop and before the flight, so coin i lands after 0.8 +
    // 0.04 * i seconds: the first at 0.8, the tenth at 1.16.
    const float wait = static_cast<float>(i) * kStagger;
    const engine::Ref<engine::GameObject> held(coin);
    engine::Sequence::Create()
        .AppendInterval(wait)
        .Append(engine::Tween::Scale(t, 1.0f, kPopSeconds).SetEase(engine::Ease::OutBack))
        .Append(engine::Tween::LocalMove(t, p + glm::vec3(0.0f, 10.0f, 0.0f), kPopSeconds).SetEase(engine::Ease::OutBack))
        .AppendInterval(wait)
        .Append(engine::Tween::Path(t, path, kFlightSeconds, engine::PathType::CatmullRom, 10).SetEase(engine::Ease::InSine))
        .AppendCallback([held, pulsed] {
          if (held) engine::Destroy(held.Get());
          engine::GameObject* target = pulsed.Get();
          if (!target) return;
          engine::Transform* s = &target->transform();
          // Landings are 0.04 s apart but a pulse lasts 0.2 s, so the running pulse is killed
          // before the scale is set again. The pulse ends at scale 1, whatever the target's scale
          // was before.
          engine::Tween::KillTarget(s);
          s->SetLocalScale(glm::vec3(0.8f));
          engine::Tween::Scale(s, 1.0f, kPulseSeconds).SetEase(engine::Ease::OutBack);
        });
  }
}

void CollectCoinsEff::CollectCoinInto(engine::Transform* parent, engine::GameObject* counter) {
  if (!parent || !counter) return;
  CollectCoin(parent, glm::vec3(0.0f), parent->InverseTransformPoint(counter->transform().position()), counter);
}
