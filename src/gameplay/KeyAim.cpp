#include "gameplay/KeyAim.h"

#include "base/PanelHost.h"
#include "base/UiFactory.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/time/Time.h"
#include "engine/ui/Gamepad.h"
#include "engine/ui/Input.h"
#include "gameplay/GameManager.h"
#include "gameplay/TouchLogic.h"
#include "player/InputBindings.h"

namespace {
bool PanelOnTop() { return PanelHost::PanelOnTop(); }
}  // namespace

float KeyAim::ReadPush() {
  using engine::GamepadButton;
  using engine::Input;
  using engine::KeyCode;
  const engine::Gamepad& pad = engine::Gamepad::Get();
  const bool left = InputBindings::Held(InputBindings::Action::AimLeft);
  const bool right = InputBindings::Held(InputBindings::Action::AimRight);
  if (left != right) return right ? 1.0f : -1.0f;
  if (left) return 0.0f;  // both held: they cancel
  return pad.leftX();
}

void KeyAim::Release() {
  if (!dragging_) return;
  dragging_ = false;
  if (TouchLogic* touch = TouchLogic::Instance()) touch->EndDrag();
}

void KeyAim::ShowStartPrompt() {
  if (!startText_) {
    engine::GameObject* text = engine::GameObject::FindIncludingInactive("Canvas/StartHint/StartText");
    startText_ = text ? text->GetComponent<engine::Text>() : nullptr;
  }
  engine::Text* text = startText_.Get();
  if (!text || !text->gameObject()->activeInHierarchy()) return;
  const std::string prompt = InputBindings::StartPrompt();
  if (text->text() != prompt) UiFactory::SetFittedText(text, prompt, kPromptSize, kPromptMinSize);
}

void KeyAim::Update() {
  // Named after the input the player used last: the bound aim keys for a keyboard player.
  ShowStartPrompt();
  TouchLogic* touch = TouchLogic::Instance();
  GameManager* game = GameManager::Instance();
  const float push = ReadPush();
  if (!touch || !game || !touch->SightObj || push == 0.0f) {
    Release();
    return;
  }
  // Menus and panels over the run read the same keys for moving their focus.
  if (!game->IsRunActive() || PanelOnTop()) return;
  if (!dragging_) {
    dragging_ = true;
    touch->BeginDragAt(touch->SightObj->transform().localPosition().x);
    return;
  }
  if (!game->IsPlay) return;
  // From the last accepted position: pushing into the edge holds the sight there, and pushing
  // back moves it at once.
  const float step = push * kFingerSpeed * static_cast<float>(engine::Time::Get().deltaTime());
  touch->DragTo(touch->touchPoint + step);
}
