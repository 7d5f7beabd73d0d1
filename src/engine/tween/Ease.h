#pragma once

namespace engine {

// The named easing curves. Each maps progress 0..1 to 0..1 (Back and Elastic overshoot on the
// way). "In" accelerates from the start, "Out" decelerates into the end, "InOut" does both.
enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

// The eased value of progress t (clamped to 0..1). Exactly 0 at t = 0 and 1 at t = 1.
float EaseValue(Ease ease, float t);
// 3t² − 2t³ of t clamped to 0..1: a gentle start and stop.
float SmoothStep(float t);

}  // namespace engine
