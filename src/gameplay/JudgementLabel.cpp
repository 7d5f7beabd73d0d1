/*
 * Each frame sets the label's alpha and scale from how far the effect has played, so it needs no
 * timer of its own.
 */
#include "gameplay/JudgementLabel.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Text.h"

void JudgementLabel::LateUpdate() {
  if (!effect_) effect_ = gameObject()->GetComponent<engine::ParticleSystem>();
  if (!text_) text_ = gameObject()->GetComponentInChildren<engine::Text>(true);
  if (!effect_ || !text_) return;
  const float t = effect_->isPlaying() ? std::clamp(effect_->time() / std::max(effect_->duration, 0.01f), 0.0f, 1.0f) : 1.0f;
  text_->SetAlpha(effect_->isPlaying() ? 1.0f - t * t : 0.0f);
  // A quick overshoot, then settle.
  const float scale = t < 0.15f ? 0.6f + t / 0.15f * 0.7f : 1.3f - std::min(0.3f, (t - 0.15f) * 1.5f);
  // Peaks at 1.3 when t is 0.15 and rests at 1.0 from t = 0.35 on.
  text_->transform()->SetLocalScale(glm::vec3(scale));
}
