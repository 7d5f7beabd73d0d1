/*
 * Advances both clocks once per frame, treating a negative duration as zero so that neither runs
 * backwards.
 */
#include "engine/time/Time.h"

#include <cassert>

#include "engine/app/Engine.h"

namespace engine {

Time& Time::Get() { return Engine::Get().time(); }

void Time::BeginFrame(double unscaledSeconds) {
  if (unscaledSeconds < 0.0) unscaledSeconds = 0.0;
  unscaledDeltaTime_ = unscaledSeconds;
  // The scale is applied here, so changing it mid-frame affects deltaTime only from the next
  // frame.
  deltaTime_ = unscaledSeconds * timeScale_;
  unscaledTime_ += unscaledSeconds;
  time_ += deltaTime_;
  ++frameCount_;
}

}  // namespace engine
