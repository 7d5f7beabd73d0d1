#include "ui/RatePanel.h"

#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/io/Log.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/PlatformTool.h"
#include "player/PlayerLocalData.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr const char* kTag = "Rate";
constexpr const char* kStarEmpty = "star_grey";
constexpr const char* kStarFilled = "star_gold";
constexpr const char* kStorePackage = "com.android.vending";

// Five star buttons named "Button1".."Button5"; pressing one gives that many stars.
engine::GameObject* BuildStars(const std::string& name, engine::GameObject* parent, RatePanel* panel, float y) {
  engine::GameObject* group = UiFactory::Node(name, parent, {0.0f, y}, {500.0f, 90.0f});
  for (int i = 0; i < 5; ++i) {
    const int stars = i + 1;
    engine::Image* star = UiFactory::Picture("Button" + std::to_string(stars), group, {-180.0f + 90.0f * i, 0.0f},
                                             {80.0f, 80.0f}, kStarEmpty);
    star->gameObject()->AddComponent<engine::Button>()->onClick.AddListener([panel, stars] { panel->StarTouch(stars); });
  }
  return group;
}
}  // namespace

engine::GameObject* RatePanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<RatePanel>("RatePanel", parent, {600.0f, 520.0f});
  RatePanel* panel = parts.panel;
  panel->titleText = UiFactory::Label("Title", parts.frame, {0.0f, 200.0f}, {500.0f, 70.0f}, "Rate", 48);
  panel->exitText = UiFactory::Label("ExitText", parts.frame, {0.0f, 120.0f}, {520.0f, 60.0f},
                                     "Do you want to leave the game?", 30);
  UiFactory::Label("RateText", parts.frame, {0.0f, 120.0f}, {520.0f, 60.0f}, "Enjoying Tempo Sight? Rate us!", 30);
  panel->rateNode = BuildStars("RateNode", parts.frame, panel, 10.0f);
  panel->adExitNode = BuildStars("AdExitNode", parts.frame, panel, 10.0f);
  panel->adNode = UiFactory::Label("AdNode", parts.frame, {0.0f, 10.0f}, {520.0f, 80.0f}, "Thanks for your rating!", 32)
                      ->gameObject();
  UiFactory::HandlerButton("Exit", parts.frame, {0.0f, -170.0f}, {220.0f, 90.0f}, "btn_red", "Exit", 36,
                           [panel] { panel->Exit(); });
  engine::Button* notNow = UiFactory::HandlerButton("NoNowClick", parts.frame, {0.0f, -170.0f}, {220.0f, 90.0f},
                                                    "btn_grey", "", 32, [panel] { panel->NoNowClick(); });
  panel->notText = UiFactory::Label("NotText", notNow->gameObject(), {0.0f, 0.0f}, {220.0f, 90.0f}, "Not now", 32);
  notNow->gameObject()->AddComponent<engine::CanvasGroup>();
  panel->closeBtn = UiFactory::HandlerButton("CloseClick", parts.frame, {260.0f, 220.0f}, {70.0f, 70.0f},
                                             "icon_close", "", 0, [panel] { panel->CloseClick(); })
                        ->gameObject();
  parts.root->SetActive(false);
  return parts.root;
}

engine::GameObject* RatePanel::StarGroup() const {
  if (!isExit) return rateNode.Get();
  return PlayerLocalData::IsRate() ? nullptr : adExitNode.Get();
}

void RatePanel::SetIsExit(bool value) {
  isExit = value;
  engine::GameObject* exitButton = gameObject()->transform().Find("Frame/Exit")->gameObject();
  exitButton->SetActive(value);
  if (auto* rateText = gameObject()->transform().Find("Frame/RateText")) rateText->gameObject()->SetActive(!value);
  if (engine::Text* exit = exitText.Get()) exit->gameObject()->SetActive(value);
  if (engine::Text* title = titleText.Get()) title->SetText(value ? "Exit" : "Rate");
  if (engine::GameObject* close = closeBtn.Get()) close->SetActive(value);
  if (engine::Text* notNow = notText.Get()) {
    // Only the rate form has a way out besides the close button; it appears only after a
    // moment, so the question gets read, and takes presses once it is there.
    engine::GameObject* button = notNow->gameObject()->transform().parent()->gameObject();
    button->SetActive(!value);
    if (engine::CanvasGroup* group = button->GetComponent<engine::CanvasGroup>(); group && !value) {
      engine::Tween::KillTarget(group);
      group->SetAlpha(0.0f);
      group->SetInteractable(false);
      group->SetBlocksRaycasts(false);
      engine::Ref<engine::CanvasGroup> handle(group);
      engine::Tween::Fade(group, 1.0f, 3.0f).OnComplete([handle] {
        if (engine::CanvasGroup* g = handle.Get()) {
          g->SetInteractable(true);
          g->SetBlocksRaycasts(true);
        }
      });
    }
  }
  const bool rated = PlayerLocalData::IsRate();
  if (engine::GameObject* rate = rateNode.Get()) rate->SetActive(!value);
  if (engine::GameObject* adExit = adExitNode.Get()) adExit->SetActive(value && !rated);
  if (engine::GameObject* ad = adNode.Get()) ad->SetActive(value && rated);
  if (engine::GameObject* group = StarGroup(); group && !rated) AnimateStars(group);
}

void RatePanel::AnimateStars(engine::GameObject* group) {
  for (int i = 0; i < 5; ++i) {
    engine::Transform* star = group->transform().Find("Button" + std::to_string(i + 1));
    if (!star) continue;
    auto* image = star->gameObject()->GetComponent<engine::Image>();
    engine::Tween::KillTarget(star);
    star->SetLocalScale(glm::vec3(1.0f));
    image->SetSprite(kStarEmpty);
    engine::Ref<engine::Image> handle(image);
    engine::Sequence::Create(star->gameObject())
        .SetTarget(star)
        .AppendInterval(0.5f + 0.1f * static_cast<float>(i))
        .Append(engine::Tween::Scale(star, 1.2f, 0.1f).SetEase(engine::Ease::OutBack))
        .AppendCallback([handle] {
          if (auto* s = handle.Get()) s->SetSprite(kStarFilled);
        })
        .AppendInterval(0.3f + 0.1f * static_cast<float>(4 - i))
        .Append(engine::Tween::Scale(star, 1.0f, 0.08f))
        .AppendCallback([handle] {
          if (auto* s = handle.Get()) s->SetSprite(kStarEmpty);
        });
  }
}

void RatePanel::SetStarLooks(engine::GameObject* group, int filled) {
  if (!group) return;
  for (int i = 0; i < 5; ++i) {
    engine::Transform* star = group->transform().Find("Button" + std::to_string(i + 1));
    if (!star) continue;
    engine::Tween::KillTarget(star);
    star->SetLocalScale(glm::vec3(1.0f));
    star->gameObject()->GetComponent<engine::Image>()->SetSprite(i < filled ? kStarFilled : kStarEmpty);
  }
}

void RatePanel::StarTouch(int num) {
  PanelTools::PlayTap();
  starNum = num;
  SetStarLooks(StarGroup(), num);
  if (num < 4) {
    UIManager::Instance()->ShowTip("Thank you!", 1.5f);
  } else {
    RateUs();
  }
  PlayerLocalData::SetRate(1);
  CloseClick();
}

void RatePanel::RateUs() {
  engine::Log::Infof(kTag, "store page of {}", GameConfig::packName);
  VorniskTools::PlatformTool::Application_link(GameConfig::packName, kStorePackage);
}

void RatePanel::CloseClick() {
  if (!isExit) PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
  UIManager::Instance()->HidePanel(UIType::RATE, true);
}

void RatePanel::NoNowClick() {
  PanelTools::PlayTap();
  PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
  UIManager::Instance()->HidePanel(UIType::RATE, true);
}

void RatePanel::Exit() {
  PanelTools::PlayTap();
  engine::Engine::Get().Quit();
}
