/*
 * Forwards tips and the panel query to the one registered host, as long as the owner given with it
 * is alive.
 */
#include "base/PanelHost.h"

#include "engine/core/Component.h"

namespace {
struct Serving {
  PanelHost* host = nullptr;
  engine::Ref<engine::Component> owner;
};

Serving& Served() {
  static Serving serving;
  return serving;
}
}  // namespace

PanelHost* PanelHost::Hosting() {
  Serving& s = Served();
  // The host is a raw pointer, so it is handed out only while the weak owner handle is live.
  return s.owner ? s.host : nullptr;
}

void PanelHost::ShowTip(const std::string& text, float seconds) {
  if (PanelHost* host = Hosting()) host->ShowHostedTip(text, seconds);
}

bool PanelHost::PanelOnTop() {
  PanelHost* host = Hosting();
  return host && host->HasPanelOnTop();
}

void PanelHost::Serve(PanelHost* host, engine::Component* owner) { Served() = {host, engine::Ref<engine::Component>(owner)}; }

void PanelHost::Retire(const PanelHost* host) {
  // A host replaced by a later Serve must not remove its successor.
  if (Served().host == host) Served() = {};
}
