#pragma once
#include <string>

#include "engine/core/Object.h"

namespace engine {
class Component;
}

// What the layers below the screens may ask of the panels above them, without knowing them: the
// panel manager serves it while it lives. With none serving, no tip shows and no panel is on top.
class PanelHost {
 public:
  static void ShowTip(const std::string& text, float seconds);
  static bool PanelOnTop();

 protected:
  virtual ~PanelHost() = default;
  virtual void ShowHostedTip(const std::string& text, float seconds) = 0;
  virtual bool HasPanelOnTop() const = 0;
  // `owner` is the component whose life the service lasts: a destroyed owner serves no more.
  static void Serve(PanelHost* host, engine::Component* owner);
  static void Retire(const PanelHost* host);

 private:
  static PanelHost* Hosting();
};
