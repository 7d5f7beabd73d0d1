#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Transform;
}  // namespace engine

// The base of every panel: a component on the panel's root. Shows and hides the panel with the
// common animations and sounds; panels re-read their data in RefreshUI on every show.
class UIBase : public engine::Component {
 public:
  // The frame the open and close animations scale (its object); may be absent.
  engine::Ref<engine::GameObject> bgform;
  // Fades the whole panel and switches its input on and off; may be absent.
  engine::Ref<engine::CanvasGroup> canvasGroup;
  // 3D models, particles or skeletal animations shown inside the panel; faded with it.
  std::vector<engine::Ref<engine::GameObject>> objs3D;

  virtual void OnShow(bool animation);
  virtual void OnHide(bool animation);
  virtual void OnPause();
  virtual void OnResume();
  virtual void RefreshUI() {}
  // The handler Enter presses on this panel before the common defaults; null for none of its own.
  virtual const char* DefaultHandler() const { return nullptr; }

  // Whether the panel's object is shown (active).
  bool IsShown() const;

 private:
  void FinishHide();
  void TweenObjects3D(float alpha, float duration, bool stopParticles);
  void SetObjects3DColour(float alpha);
};
