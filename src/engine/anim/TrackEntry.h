#pragma once
#include <string>

#include "engine/ui/UIEvent.h"

namespace engine {

// One animation playing (or queued) on a track of a SkeletonAnimation.
struct TrackEntry {
  int trackIndex = 0;
  std::string animation;
  float duration = 0.0f;
  bool loop = false;
  float trackTime = 0.0f;
  float timeScale = 1.0f;
  float delay = 0.0f;  // queued entries: seconds after the previous one's start
  // Fired each time the animation reaches its end (every loop for looping ones).
  UIEvent<TrackEntry&> Complete;
  // Fired when the entry is replaced or cleared.
  UIEvent<TrackEntry&> End;
};

}  // namespace engine
