#pragma once

namespace engine {

// A subsystem that the frame loop calls at fixed points (see Engine::Frame for the order).
// Systems are created on first use through Engine::System<T>() and live as long as the engine.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void OnInput() {}
  virtual void OnTimers(double deltaTime, double unscaledDeltaTime) {}
  virtual void OnPhysics() {}
  virtual void OnRender() {}
  virtual void OnEndOfFrame() {}
};

}  // namespace engine
