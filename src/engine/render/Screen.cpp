/*
 * Holds each side of the view to at least one pixel, so aspect() cannot divide by zero.
 */
#include "engine/render/Screen.h"

#include <algorithm>

#include "engine/app/Engine.h"

namespace engine {

Screen& Screen::Get() { return Engine::Get().System<Screen>(); }

void Screen::SetSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

}  // namespace engine
