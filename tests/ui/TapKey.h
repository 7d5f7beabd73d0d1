#pragma once
#include "engine/app/HeadlessRunner.h"
#include "engine/ui/EventSystem.h"

// A key pressed in one frame and let go in the next, as a person's quickest tap, then `settle`
// frames more (for a list to scroll, a panel to open).
inline void TapKey(engine::HeadlessRunner& runner, engine::KeyCode key, int settle = 0) {
  engine::EventSystem::Get().InjectKey(key, true);
  runner.Step();
  engine::EventSystem::Get().InjectKey(key, false);
  runner.Step();
  for (int i = 0; i < settle; ++i) runner.Step();
}
