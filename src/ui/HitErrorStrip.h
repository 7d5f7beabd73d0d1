#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Image;
}  // namespace engine

// The results' hit-error strip: a tick for each contact at its error, early to the left, late to
// the right, on time in the middle, and the mean as a taller gold tick. Errors past the range
// stand at its ends.
class HitErrorStrip : public engine::Component {
 public:
  static constexpr int kRangeMs = 150;
  // Past this many contacts every k-th is drawn, so a long song costs a bounded number of ticks.
  static constexpr size_t kMaxTicks = 400;

  static HitErrorStrip* Build(engine::GameObject* parent, glm::vec2 at, glm::vec2 size);

  void Show(const std::vector<int>& errorsMs, std::optional<double> meanMs);
  // Where an error stands along a strip `width` wide, from its centre.
  static float XOf(double ms, float width);
  // Ticks drawn now (the mean's not counted).
  size_t shownTicks() const { return shown_; }
  float width() const { return size_.x; }

 private:
  engine::Image* Tick(size_t index);

  glm::vec2 size_{0.0f};
  std::vector<engine::Ref<engine::Image>> ticks_;
  engine::Ref<engine::Image> mean_;
  size_t shown_ = 0;
};
