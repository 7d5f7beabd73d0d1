#pragma once
#include "engine/app/EngineSystem.h"

namespace engine {

// Size of the game's view in pixels. Headless runs keep the portrait default; the windowed runner
// sets the drawable size. Screen points have their origin at the bottom left, y up.
class Screen : public EngineSystem {
 public:
  static Screen& Get();
  static int width() { return Get().width_; }
  static int height() { return Get().height_; }
  static float aspect() { return static_cast<float>(Get().width_) / static_cast<float>(Get().height_); }
  void SetSize(int width, int height);
  bool fullScreen() const { return fullScreen_; }
  void SetFullScreen(bool on) { fullScreen_ = on; }

 private:
  int width_ = 720;
  int height_ = 1280;
  bool fullScreen_ = false;
};

}  // namespace engine
