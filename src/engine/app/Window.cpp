#include "engine/app/Window.h"

#include <algorithm>

#include <SDL2/SDL.h>

#include "engine/io/Log.h"
#include "engine/render/GLRenderBackend.h"

namespace engine {

std::unique_ptr<Window> Window::Open(const WindowOptions& options) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Errorf("Window", "video unavailable: {}", SDL_GetError());
    return nullptr;
  }
  // Touches arrive as finger events only; the event system makes pointers of both.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), options.width,
                 options.height};
  if (options.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The fullscreen request is carried out by a window manager; with none (a bare X server) the
    // window would keep its asked size. Made borderless at the display's own place and size, it
    // covers the screen either way.
    SDL_Rect display;
    if (SDL_GetDisplayBounds(0, &display) == 0 && display.w > 0 && display.h > 0) {
      place = display;
      flags |= SDL_WINDOW_BORDERLESS;
    }
  }
  std::unique_ptr<Window> w(new Window());
  w->window_ = SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.w, place.h, flags);
  if (!w->window_) {
    Log::Errorf("Window", "cannot open a window: {}", SDL_GetError());
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    Log::Errorf("Window", "cannot create an OpenGL 3.3 context: {}", SDL_GetError());
    return nullptr;
  }
  // Frames are paced to the display: by vsync where the driver has it, else by the loop.
  w->vsyncAccepted_ = !options.hidden && SDL_GL_SetSwapInterval(1) == 0;
  if (options.hidden) SDL_GL_SetSwapInterval(0);
  if (options.fullscreen) w->FillDisplay();
  // The game draws on the whole window at any shape: the canvas and the cameras adapt to it.
  w->view_ = options.fullscreen ? w->drawableSize() : glm::ivec2(options.width, options.height);
  Log::Infof("Window", "{}x{} view, driver {}, display {} Hz, vsync {}", w->view_.x, w->view_.y, SDL_GetCurrentVideoDriver(),
             w->displayHz(), w->vsyncAccepted_ ? "accepted" : "absent");
  return w;
}

Window::~Window() {
  // The context goes before the window it was made for; either may be null when Open gave up
  // halfway.
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
}

void Window::FillDisplay() {
  const int index = SDL_GetWindowDisplayIndex(window_);
  SDL_Rect display;
  if (index < 0 || SDL_GetDisplayBounds(index, &display) != 0) return;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &width, &height);
  if (x == display.x && y == display.y && width == display.w && height == display.h) return;
  SDL_SetWindowPosition(window_, display.x, display.y);
  SDL_SetWindowSize(window_, display.w, display.h);
  Log::Infof("Window", "fullscreen by hand: {}x{} at {},{} (was {}x{} at {},{})", display.w, display.h, display.x,
             display.y, width, height, x, y);
}

glm::ivec2 Window::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  // At least 1 by 1, so the scale in WindowToView cannot become zero.
  return {std::max(1, w), std::max(1, h)};
}

// Goes from window points to drawable pixels, removes the centred letterbox bars, then flips y.
// With a 540x960 window and view on a 1080x1920 drawable, point (270, 240) is pixel (540, 480),
// the scale is 2 and the offset 0, giving (270, 240) and, flipped, (270, 720).
glm::vec2 Window::WindowToView(const glm::vec2& p) const {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const glm::ivec2 d = drawableSize();
  const glm::vec2 pixel = p * glm::vec2(static_cast<float>(d.x) / std::max(ww, 1), static_cast<float>(d.y) / std::max(wh, 1));
  const float scale = std::min(static_cast<float>(d.x) / view_.x, static_cast<float>(d.y) / view_.y);
  const glm::vec2 offset = (glm::vec2(d) - glm::vec2(view_) * scale) * 0.5f;
  const glm::vec2 view = (pixel - offset) / scale;
  return {view.x, static_cast<float>(view_.y) - view.y};
}

bool Window::RefreshSize() {
  const glm::ivec2 d = drawableSize();
  // An unchanged size reports false, so callers can skip a new layout.
  if (d == view_) return false;
  view_ = d;
  return true;
}

void Window::Present(GLRenderBackend& backend) {
  Blit(backend);
  Swap();
}

void Window::Blit(GLRenderBackend& backend) {
  const glm::ivec2 d = drawableSize();
  backend.Present(d.x, d.y);
}

void Window::Swap() { SDL_GL_SwapWindow(window_); }

int Window::displayHz() const {
  const int index = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode{};
  if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
  return std::max(0, mode.refresh_rate);
}

}  // namespace engine
