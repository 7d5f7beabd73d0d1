#pragma once
#include <cstdlib>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app/Window.h"
#include "engine/app/WindowedRunner.h"
#include "engine/render/Screenshot.h"

// A hidden window on the offscreen video driver, drawing with the real OpenGL backend, and the
// pixels of the last frame for checks.
class OffscreenRender {
 public:
  OffscreenRender(engine::Engine& engine, int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    engine::WindowOptions options;
    options.width = width;
    options.height = height;
    options.hidden = true;
    window = engine::Window::Open(options);
    if (window) runner = std::make_unique<engine::WindowedRunner>(engine, *window);
  }
  bool ok() const { return runner != nullptr; }
  void Frame(double seconds = 1.0 / 60) {
    runner->StepFrame(seconds);
    engine::Screenshot::Capture(pixels, width, height);
  }
  // Pixel at x, y with y from the top.
  glm::ivec3 At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  static bool Near(glm::ivec3 a, glm::ivec3 b, int tolerance = 6) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
  }

  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::WindowedRunner> runner;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};
