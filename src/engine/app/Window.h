#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

struct SDL_Window;

namespace engine {

class GLRenderBackend;

struct WindowOptions {
  std::string title = "Tempo Sight";
  // The window's size in pixels; a fullscreen window takes the display's size instead.
  int width = 540;
  int height = 960;
  bool fullscreen = false;
  // For screenshots and tests: no window is shown.
  bool hidden = false;
};

// An SDL window with an OpenGL 3.3 core context, and the drawing backend that renders into it.
// With SDL_VIDEODRIVER=offscreen it needs no display server.
class Window {
 public:
  // Null (with a log line) when no window or context can be made.
  static std::unique_ptr<Window> Open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Game view size (the screen the engine sees) and the window's drawable size.
  glm::ivec2 viewSize() const { return view_; }
  glm::ivec2 drawableSize() const;
  // Where the game view sits in the drawable (letterbox), and window points to game pixels
  // (origin bottom left).
  glm::vec2 WindowToView(const glm::vec2& windowPoint) const;
  // Follows a resized window: the view becomes the drawable size; true when it changed.
  bool RefreshSize();
  // Shows the finished frame: copies it to the window (Blit) and swaps the buffers (Swap).
  void Present(GLRenderBackend& backend);
  void Blit(GLRenderBackend& backend);
  void Swap();
  // The refresh rate of the display the window is on; 0 when the display does not tell.
  int displayHz() const;
  // Whether the driver accepted a swap interval of one (it may still not wait for the display).
  bool vsyncAccepted() const { return vsyncAccepted_; }
  SDL_Window* sdlWindow() const { return window_; }

 private:
  Window() = default;
  // Places a fullscreen window over its whole display when nothing else did (no window manager).
  void FillDisplay();
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  glm::ivec2 view_{0};
  bool vsyncAccepted_ = false;
};

}  // namespace engine
