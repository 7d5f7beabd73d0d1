/*
 * Drives the engine from a real window: SDL events become engine input, frames are timed by a
 * steady clock, and each picture is copied to the window and swapped in. The constructor hooks the
 * drawing backend, gamepad source and text input into the engine's systems, and the destructor
 * unhooks them, so the engine and the window must outlive the runner. Run repeats events, frame,
 * blit, swap and sleep until the window closes or the engine is asked to quit. StepFrame does a
 * single frame with a time the caller picks, without events or pacing.
 */
#include "engine/app/WindowedRunner.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <SDL2/SDL.h>

#include "engine/app/Engine.h"
#include "engine/app/FramePacer.h"
#include "engine/app/SdlTextEvents.h"
#include "engine/app/Window.h"
#include "engine/debug/DebugGui.h"
#include "engine/device/SdlGamepadSource.h"
#include "engine/io/Log.h"
#include "engine/render/GLRenderBackend.h"
#include "engine/render/RenderScale.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Gamepad.h"

namespace engine {

namespace {
// The keys the game reads, from SDL's key codes; Count for the rest.
KeyCode MapKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_AC_BACK: return KeyCode::Back;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_LEFT: return KeyCode::Left;
    case SDLK_RIGHT: return KeyCode::Right;
    case SDLK_UP: return KeyCode::Up;
    case SDLK_DOWN: return KeyCode::Down;
    case SDLK_a: return KeyCode::A;
    case SDLK_d: return KeyCode::D;
    case SDLK_w: return KeyCode::W;
    case SDLK_s: return KeyCode::S;
    case SDLK_p: return KeyCode::P;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftCtrl;
    case SDLK_RCTRL: return KeyCode::RightCtrl;
    case SDLK_COMMA: return KeyCode::Comma;
    case SDLK_PERIOD: return KeyCode::Period;
    case SDLK_SLASH: return KeyCode::Slash;
    case SDLK_SEMICOLON: return KeyCode::Semicolon;
    default: break;
  }
  // SDL's digit codes are consecutive, so the offset carries over: SDLK_7 gives Digit0 + 7. This
  // needs the ten digit enumerators to stay consecutive and ascending.
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (key - SDLK_0));
  // The letters the first cases do not name, in the enum's order.
  static constexpr char kLetters[] = "bcefghijklmnoqrtuvxyz";
  // The index in kLetters is the offset from KeyCode::B: 'e' sits at index 2, so it becomes B + 2.
  // A letter moved in the enum must move in the string too.
  for (int i = 0; kLetters[i] != 0; ++i) {
    if (key == kLetters[i]) return static_cast<KeyCode>(static_cast<int>(KeyCode::B) + i);
  }
  return KeyCode::Count;
}

// A frame longer than this (a stall, a debugger) counts as this long, so the game never jumps.
constexpr double kMaxFrameSeconds = 0.1;
}

WindowedRunner::WindowedRunner(Engine& engine, Window& window) : engine_(engine), window_(window) {
  auto backend = std::make_unique<GLRenderBackend>();
  // The plain pointer is taken before the move empties `backend`; the render system owns the
  // object from then on, and the frame code draws through this pointer.
  backend_ = backend.get();
  RenderSystem::Get().SetBackend(std::move(backend));
  Screen::Get().SetSize(window.viewSize().x, window.viewSize().y);
  engine.System<Gamepad>().SetSource(std::make_unique<SdlGamepadSource>());
  SdlTextEvents::Install();
}

WindowedRunner::~WindowedRunner() {
  // FindSystem, unlike System, does not create a missing system during teardown.
  if (auto* pad = engine_.FindSystem<Gamepad>()) pad->SetSource(nullptr);
  SdlTextEvents::Uninstall();
  // The backend's GL objects go while the context still exists.
  if (auto* gui = engine_.FindSystem<DebugGui>()) gui->ReleaseGpu();
  RenderSystem::Get().SetBackend(nullptr);
}

// Empties SDL's queue before the frame runs. A quit event only sets closed_, so events queued
// behind it are still delivered, and the result stays false from then on.
bool WindowedRunner::PumpEvents() {
  EventSystem& events = EventSystem::Get();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (SdlTextEvents::Deliver(e)) continue;
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_MOUSEMOTION:
        // Mouse events that SDL makes from touches are dropped, since the finger cases below
        // already deliver them.
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
          events.InjectMouseMove(window_.WindowToView({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
        }
        break;
      case SDL_MOUSEWHEEL: {
        int mx = 0, my = 0;
        // The wheel position is asked of SDL because e.wheel.y holds scroll steps, not a place.
        SDL_GetMouseState(&mx, &my);
        const float steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -static_cast<float>(e.wheel.y) : static_cast<float>(e.wheel.y);
        events.InjectScroll(window_.WindowToView({static_cast<float>(mx), static_cast<float>(my)}), steps);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Auto-repeat is skipped, so a held key is injected as one press and one release.
        if (e.key.repeat) break;
        const KeyCode key = MapKey(e.key.keysym.sym);
        const bool down = e.type == SDL_KEYDOWN;
        events.InjectKey(key, down);
        // Escape is the desktop's back key as well.
        if (key == KeyCode::Escape) events.InjectKey(KeyCode::Back, down);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        if (e.button.button == SDL_BUTTON_X1) {
          // The mouse's back button is the device's back key.
          events.InjectKey(KeyCode::Back, e.type == SDL_MOUSEBUTTONDOWN);
          break;
        }
        // Left is 0, right is 1, and whatever else gets this far, the middle button included, is
        // 2.
        const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        events.InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN,
                                 window_.WindowToView({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_.sdlWindow(), &ww, &wh);
        // SDL gives finger positions as fractions of the window, while WindowToView expects window
        // points: 0.5 across a 540-wide window becomes 270.
        const glm::vec2 p = window_.WindowToView({e.tfinger.x * ww, e.tfinger.y * wh});
        const Touch::Phase phase = e.type == SDL_FINGERDOWN ? Touch::Phase::Began
                                   : e.type == SDL_FINGERUP ? Touch::Phase::Ended
                                                            : Touch::Phase::Moved;
        // SDL's finger id has 64 bits; keeping the low 31 makes it fit an int without turning
        // negative.
        events.InjectTouch(static_cast<int>(e.tfinger.fingerId & 0x7FFFFFFF), phase, p);
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine_.SetApplicationFocus(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine_.SetApplicationFocus(false);
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && window_.RefreshSize()) {
          // A resized window keeps the run going; the next frame is laid out for the new shape.
          Screen::Get().SetSize(window_.viewSize().x, window_.viewSize().y);
        }
        break;
      default:
        break;
    }
  }
  return !closed_;
}

void WindowedRunner::StepFrame(double seconds) {
  engine_.Frame(seconds);
  window_.Present(*backend_);
}

void WindowedRunner::Run() {
  using Clock = std::chrono::steady_clock;
  // The display rate is read once, here, and holds for the whole run.
  FramePacer pacer(window_.displayHz(), window_.vsyncAccepted());
  const auto origin = Clock::now();
  // Counting from `origin` keeps times at zero or above, which FramePacer relies on: it uses
  // negative values for "not set yet".
  const auto seconds = [origin](Clock::time_point t) { return std::chrono::duration<double>(t - origin).count(); };
  auto last = origin;
  while (PumpEvents() && !engine_.quitRequested()) {
    const auto start = Clock::now();
    // After a 0.4 s stall the engine is told 0.1 s; the other 0.3 s are dropped, not made up
    // later.
    const double elapsed = std::min(seconds(start) - seconds(last), kMaxFrameSeconds);
    last = start;
    engine_.Frame(elapsed);
    window_.Blit(*backend_);
    const auto drawn = Clock::now();
    window_.Swap();
    const auto shown = Clock::now();
    // Read before NextFrameAt, which may withdraw the trust. The old value tells how this frame's
    // swap was regarded and lets the message below appear only on the change.
    const bool trusted = pacer.vsyncTrusted();
    const int fps = engine_.time().targetFrameRate();
    // A swap that waits for the display would make every frame look late: count until before it.
    if (RenderSystem::Get().lastFrameStats().sceneCameras > 0) {
      // At 60 Hz, with 5 ms of work and a swap that waits, `drawn` reports about 5 ms where
      // `shown` would report nearly 17. An untrusted swap is counted as part of the work.
      RenderScale::Get().OnSceneFrame(seconds(trusted ? drawn : shown) - seconds(start), pacer.FramePeriod(fps));
    }
    const double next = pacer.NextFrameAt(seconds(shown), fps);
    if (trusted && !pacer.vsyncTrusted()) Log::Info("Window", "the swap does not wait for the display; frames are paced by the loop");
    // A plain sleep: spinning for the last stretch would cost a core for a steadier rate.
    std::this_thread::sleep_until(origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(next)));
  }
  // Reached with no quit requested when the window was closed; Quit then still broadcasts the
  // application's quit to the world.
  if (!engine_.quitRequested()) engine_.Quit();
}

}  // namespace engine
