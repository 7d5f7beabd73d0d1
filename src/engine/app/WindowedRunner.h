#pragma once
#include <cstdint>
#include <functional>

namespace engine {

class Engine;
class GLRenderBackend;
class Window;

// The frame loop of a real window: SDL events become pointer input for the event system, the
// engine runs a frame of the real elapsed time, the frame is drawn and shown, and the loop waits
// for the next one: frames are paced to the display (FramePacer), never faster than the target.
// Installs the OpenGL backend for as long as it lives.
class WindowedRunner {
 public:
  WindowedRunner(Engine& engine, Window& window);
  ~WindowedRunner();

  // Runs until the window closes or the engine asks to quit.
  void Run();
  // Delivers pending window events; false once the window was closed.
  bool PumpEvents();
  // One frame of the given length, drawn and shown, without pacing (screenshots, benchmarks).
  void StepFrame(double seconds);
  GLRenderBackend& backend() { return *backend_; }

 private:
  Engine& engine_;
  Window& window_;
  GLRenderBackend* backend_ = nullptr;
  bool closed_ = false;
};

}  // namespace engine
