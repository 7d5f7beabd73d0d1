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
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "GetHpPanel";
// Hearts the offer shows: the extra two of the reward.
constexpr int kExtraHearts = 2;
}  // namespace

engine::GameObject* GetHpPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<GetHpPanel>("GetHpPanel", parent, {560.0f, 520.0f});
  GetHpPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;

  UiFactory::Label("Title", frame, {0.0f, 190.0f}, {480.0f, 70.0f}, "Extra lives", 48)
      ->SetFontStyle(engine::FontStyle::Bold);
  for (int i = 0; i < kExtraHearts; ++i) {
    UiFactory::Picture("Heart" + std::to_string(i + 1), frame, {-60.0f + 120.0f * i, 70.0f}, {100.0f, 100.0f},
                       "fav_on");
  }
  UiFactory::Label("Hint", frame, {0.0f, -40.0f}, {480.0f, 60.0f}, "+2 hearts for this run", 32,
                   glm::vec4(0.85f, 0.88f, 1.0f, 1.0f));
  engine::Button* accept = UiFactory::HandlerButton("AcceptTouch", frame, {0.0f, -150.0f}, {380.0f, 90.0f},
                                                    "btn_green", "", 0, [panel] { panel->AcceptTouch(); });
  UiFactory::Picture("Icon", accept->gameObject(), {-120.0f, 0.0f}, {56.0f, 56.0f}, "icon_video");
  UiFactory::Label("Text", accept->gameObject(), {30.0f, 0.0f}, {260.0f, 70.0f}, "Watch a video", 34)
      ->SetFontStyle(engine::FontStyle::Bold);
  engine::Button* close = UiFactory::HandlerButton("CloseClick", frame, {235.0f, 215.0f}, {76.0f, 76.0f}, "btn_red",
                                                   "", 0, [panel] { panel->CloseClick(); });
  UiFactory::Picture("Icon", close->gameObject(), {0.0f, 0.0f}, {44.0f, 44.0f}, "icon_close");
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
