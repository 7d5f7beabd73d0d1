#pragma once

namespace engine {
class GameObject;
}

// The developer overlays asked for on the command line (--show-fps, --fps-counter): they are
// attached to the service root when it is made, so they live through every scene.
class DiagnosticsOverlays {
 public:
  static void Request(bool showFps, bool fpsCounter);
  static void AttachRequested(engine::GameObject* root);
};
