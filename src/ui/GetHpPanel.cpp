#include "ui/GetHpPanel.h"

#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/TaskManager.h"
#include "base/Analytics.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "GetHpPanel";
}  // namespace

engine::GameObject* GetHpPanel::Build(engine::Transform* parent) {
  // The tree (its two hearts among it) is the layout file's; the code gives the handlers.
  auto parts = PanelLayout::Load("layouts/GetHpPanel").Build<GetHpPanel>(parent, [](GetHpPanel* panel) {
    return PanelLayout::Handlers{{"AcceptTouch", [panel] { panel->AcceptTouch(); }},
                                 {"CloseClick", [panel] { panel->CloseClick(); }}};
  });
  parts.root->SetActive(false);
  return parts.root;
}

void GetHpPanel::AcceptTouch() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  RewardedOffer::Play(this, &GetHpPanel::GrantHitPoints);
}

void GetHpPanel::GrantHitPoints() {
  if (!IsShown()) {
    // The run this offer belonged to is gone (a restart or the menu closed the panel).
    engine::Log::Warn(kTag, "video reward arrived after the offer closed; ignored");
    return;
  }
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  Analytics::Event("add_hp");
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetHp, this);
  CloseClick();
}

void GetHpPanel::CloseClick() { UIManager::Instance()->HidePanel(UIType::GETHP, true); }
