/*
 * Draws timing errors as ticks on a track built out of tinted "white" pictures. Build makes the
 * track, the middle line and a hidden mean mark; Show then places everything from one list of
 * errors. Ticks are pooled: a later Show moves those already made, adds more if needed and hides
 * the surplus.
 */
#include "ui/HitErrorStrip.h"

#include <algorithm>

#include "base/UiFactory.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {
const glm::vec4 kTrack(0.10f, 0.12f, 0.22f, 0.85f);
const glm::vec4 kMiddle(1.0f, 1.0f, 1.0f, 0.8f);
const glm::vec4 kTick(0.55f, 0.85f, 1.0f, 0.55f);
const glm::vec4 kMean(1.0f, 0.82f, 0.3f, 1.0f);
}  // namespace

HitErrorStrip* HitErrorStrip::Build(engine::GameObject* parent, glm::vec2 at, glm::vec2 size) {
  engine::Image* track = UiFactory::Picture("HitErrorStrip", parent, at, size, "white", kTrack);
  UiFactory::Picture("Middle", track->gameObject(), {0.0f, 0.0f}, {2.0f, size.y}, "white", kMiddle);
  auto* strip = track->gameObject()->AddComponent<HitErrorStrip>();
  strip->size_ = size;
  engine::Image* mean = UiFactory::Picture("Mean", track->gameObject(), {0.0f, 0.0f}, {4.0f, size.y + 10.0f}, "white", kMean);
  mean->gameObject()->SetActive(false);
  strip->mean_ = mean;
  return strip;
}

float HitErrorStrip::XOf(double ms, float width) {
  const double clamped = std::clamp(ms, -static_cast<double>(kRangeMs), static_cast<double>(kRangeMs));
  // The strip's centre is 0, so the range covers half the width each way: on a 300-wide strip 75
  // ms gives 75 / 150 * 300 * 0.5 = 75, and 400 ms is clamped to 150.
  return static_cast<float>(clamped / kRangeMs) * width * 0.5f;
}

engine::Image* HitErrorStrip::Tick(size_t index) {
  while (ticks_.size() <= index) {
    ticks_.push_back(UiFactory::Picture("Tick", gameObject(), {0.0f, 0.0f}, {2.0f, size_.y * 0.7f}, "white", kTick));
  }
  return ticks_[index].Get();
}

void HitErrorStrip::Show(const std::vector<int>& errorsMs, std::optional<double> meanMs) {
  // Rounded up so the cap holds: 1000 errors give (1000 + 399) / 400 = 3, hence 334 ticks; plain
  // division would give 2 and 500 ticks.
  const size_t step = errorsMs.size() > kMaxTicks ? (errorsMs.size() + kMaxTicks - 1) / kMaxTicks : 1;
  shown_ = 0;
  for (size_t i = 0; i < errorsMs.size(); i += step) {
    if (engine::Image* tick = Tick(shown_)) {
      tick->gameObject()->SetActive(true);
      engine::RectTransform::Of(tick->gameObject())->SetAnchoredPosition({XOf(errorsMs[i], size_.x), 0.0f});
    }
    ++shown_;
  }
  for (size_t i = shown_; i < ticks_.size(); ++i) {
    if (engine::Image* tick = ticks_[i].Get()) tick->gameObject()->SetActive(false);
  }
  if (engine::Image* mean = mean_.Get()) {
    mean->gameObject()->SetActive(meanMs.has_value());
    // Drawn over the ticks.
    mean->transform()->SetAsLastSibling();
    if (meanMs) engine::RectTransform::Of(mean->gameObject())->SetAnchoredPosition({XOf(*meanMs, size_.x), 0.0f});
  }
}
