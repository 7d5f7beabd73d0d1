/*
 * Keeps the requests in one static record that AttachRequested reads later, so Request has to come
 * first. A repeated Request replaces the earlier one, and an overlay already on the root is not
 * added twice.
 */
#include "platform/DiagnosticsOverlays.h"

#include "engine/core/GameObject.h"
#include "platform/FPSCounterManager.h"
#include "platform/ShowFPS.h"

namespace {
struct Requested {
  bool showFps = false;
  bool fpsCounter = false;
};
Requested& Wanted() {
  static Requested requested;
  return requested;
}
}  // namespace

void DiagnosticsOverlays::Request(bool showFps, bool fpsCounter) { Wanted() = {showFps, fpsCounter}; }

void DiagnosticsOverlays::AttachRequested(engine::GameObject* root) {
  if (!root) return;
  if (Wanted().showFps && !root->GetComponent<ShowFPS>()) root->AddComponent<ShowFPS>();
  if (Wanted().fpsCounter && !root->GetComponent<FPSCounterManager>()) root->AddComponent<FPSCounterManager>();
}
