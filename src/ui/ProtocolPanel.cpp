/*
 * Builds the consent notice and reacts to its three buttons. Accepting stores a flag in the
 * player's local data and hides the panel; Build reads that flag back and deactivates the root
 * when it is set. The two link buttons open a page whose address is put together at the moment of
 * the press, and they leave the notice on screen.
 */
#include "ui/ProtocolPanel.h"

#include <cstdlib>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "engine/core/GameObject.h"
#include "engine/device/UrlOpener.h"
#include "engine/io/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "player/PlayerLocalData.h"
#include "ui/PanelTools.h"
#include "base/UiFactory.h"

namespace {
constexpr const char* kTag = "Protocol";
const glm::vec4 kLink(0.55f, 0.8f, 1.0f, 1.0f);

void OpenPage(const std::string& url) {
  engine::Log::Info(kTag, "open " + url);
  // A page that fails to open is only logged; the player sees no message and can press again.
  if (!engine::UrlOpener::Open(url)) engine::Log::Warn(kTag, "page not opened");
}
}  // namespace

engine::GameObject* ProtocolPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<ProtocolPanel>("ProtocolPanel", parent, {620.0f, 640.0f}, 0.8f);
  ProtocolPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  engine::Text* title = UiFactory::Label("Title", frame, {0.0f, 250.0f}, {540.0f, 70.0f}, "Terms & Privacy", 44);
  title->SetFontStyle(engine::FontStyle::Bold);
  engine::Text* body = UiFactory::Label(
      "Body", frame, {0.0f, 90.0f}, {540.0f, 220.0f},
      "Welcome to Tempo Sight! Before you play, please read our Terms of Service and Privacy Policy. "
      "By tapping Accept you agree to both.",
      28, glm::vec4(0.88f, 0.9f, 1.0f, 1.0f));
  body->SetWrap(true);
  UiFactory::HandlerButton("TermsTouch", frame, {-135.0f, -70.0f}, {250.0f, 60.0f}, "ui_row", "Terms of Service", 24,
                           [panel] { panel->TermsTouch(); }, kLink);
  UiFactory::HandlerButton("PolicyTouch", frame, {135.0f, -70.0f}, {250.0f, 60.0f}, "ui_row", "Privacy Policy", 24,
                           [panel] { panel->PolicyTouch(); }, kLink);
  UiFactory::HandlerButton("AcceptTouch", frame, {0.0f, -220.0f}, {320.0f, 96.0f}, "btn_green", "Accept", 40,
                           [panel] { panel->AcceptTouch(); });
  // Accepted before: the notice never shows again.
  if (PlayerLocalData::IsAcceptProctol()) parts.root->SetActive(false);
  return parts.root;
}

std::string ProtocolPanel::PolicyHost() {
  // A variable that is set but empty counts as unset. The page paths begin with a slash, so a
  // value ending in one would give a double slash in the address.
  if (const char* host = std::getenv(kHostEnvironmentVariable); host && *host) return host;
  return GameConfig::contentBaseUrl();
}

void ProtocolPanel::AcceptTouch() {
  PanelTools::PlayTap();
  // This is the flag Build checks; without it, hiding the panel would last only until it is built
  // again.
  PlayerLocalData::SetAcceptProctol(1);
  gameObject()->SetActive(false);
}

void ProtocolPanel::TermsTouch() {
  PanelTools::PlayTap();
  OpenPage(TermsUrl());
}

void ProtocolPanel::PolicyTouch() {
  PanelTools::PlayTap();
  OpenPage(PolicyUrl());
}
