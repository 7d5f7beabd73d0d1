/*
 * Runs one panel in two forms: a rating request with five stars, and an exit prompt that shows
 * stars until the player has rated and the ad node afterwards. Build loads the layout and binds
 * its parts. SetIsExit then picks the form, shows the matching nodes and starts the animations;
 * StarGroup and CloseClick rely on the isExit it stores. A star press goes to StarTouch, which
 * paints the row, leads to the store page for a high rating, records that the player rated and
 * closes the panel.
 */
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
#include "ui/PanelLayout.h"

namespace {
constexpr const char* kTag = "Rate";
constexpr const char* kStarEmpty = "star_grey";
constexpr const char* kStarFilled = "star_gold";
constexpr const char* kStorePackage = "com.android.vending";

}  // namespace

engine::GameObject* RatePanel::Build(engine::Transform* parent) {
  // Both star rows are five buttons "Button1".."Button5"; pressing one gives that many stars.
  auto parts = PanelLayout::Load("layouts/RatePanel").Build<RatePanel>(parent, [](RatePanel* panel) {
    PanelLayout::Handlers handlers{{"Exit", [panel] { panel->Exit(); }},
                                   {"NoNowClick", [panel] { panel->NoNowClick(); }},
                                   {"CloseClick", [panel] { panel->CloseClick(); }}};
    for (int stars = 1; stars <= 5; ++stars) {
      // The number is captured by value, so each button keeps its own: "Button3" calls
      // StarTouch(3).
      handlers["Button" + std::to_string(stars)] = [panel, stars] { panel->StarTouch(stars); };
    }
    return handlers;
  });
  RatePanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  panel->titleText = PanelLayout::TextAt(frame, "Title");
  panel->exitText = PanelLayout::TextAt(frame, "ExitText");
  panel->rateNode = PanelLayout::ObjectAt(frame, "RateNode");
  panel->adExitNode = PanelLayout::ObjectAt(frame, "AdExitNode");
  panel->adNode = PanelLayout::ObjectAt(frame, "AdNode");
  panel->notText = PanelLayout::TextAt(frame, "NoNowClick/NotText");
  // SetIsExit looks up this group to fade the button in and to hold back presses until the fade
  // ends.
  if (engine::GameObject* notNow = PanelLayout::ObjectAt(frame, "NoNowClick")) notNow->AddComponent<engine::CanvasGroup>();
  panel->closeBtn = PanelLayout::ObjectAt(frame, "CloseClick");
  parts.root->SetActive(false);
  return parts.root;
}

// Gives the star row in play. On the exit form it is null once the player has rated, since no
// stars are shown then, so callers have to allow for null.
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
      // A fade left from an earlier showing is stopped first; otherwise it would go on changing
      // the alpha and could enable the button too early.
      engine::Tween::KillTarget(group);
      group->SetAlpha(0.0f);
      group->SetInteractable(false);
      group->SetBlocksRaycasts(false);
      // The fade takes three seconds, and the group may be gone by its end, so the callback checks
      // a Ref instead of keeping the plain pointer.
      engine::Ref<engine::CanvasGroup> handle(group);
      engine::Tween::Fade(group, 1.0f, 3.0f).OnComplete([handle] {
        if (engine::CanvasGroup* g = handle.Get()) {
          g->SetInteractable(true);
          g->SetBlocksRaycasts(true);
        }
      });
    }
  }
  // Exactly one of the three nodes is meant to show: rateNode on the rate form, adExitNode on the
  // exit form before a rating, adNode after it.
  const bool rated = PlayerLocalData::IsRate();
  if (engine::GameObject* rate = rateNode.Get()) rate->SetActive(!value);
  if (engine::GameObject* adExit = adExitNode.Get()) adExit->SetActive(value && !rated);
  if (engine::GameObject* ad = adNode.Get()) ad->SetActive(value && rated);
  // On the rate form StarGroup does not look at the rating, so the second test is what keeps the
  // stars still for a player who has rated.
  if (engine::GameObject* group = StarGroup(); group && !rated) AnimateStars(group);
}

void RatePanel::AnimateStars(engine::GameObject* group) {
  for (int i = 0; i < 5; ++i) {
    engine::Transform* star = group->transform().Find("Button" + std::to_string(i + 1));
    if (!star) continue;
    auto* image = star->gameObject()->GetComponent<engine::Image>();
    // A run stopped halfway can leave a star enlarged or gold, so scale and sprite are reset
    // before the new one starts.
    engine::Tween::KillTarget(star);
    star->SetLocalScale(glm::vec3(1.0f));
    image->SetSprite(kStarEmpty);
    engine::Ref<engine::Image> handle(image);
    // The sequence gets the star as its target, which is how KillTarget(star) finds it here and in
    // SetStarLooks.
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
    // The animation has to stop first, or its callbacks would later replace the sprite set here.
    engine::Tween::KillTarget(star);
    star->SetLocalScale(glm::vec3(1.0f));
    star->gameObject()->GetComponent<engine::Image>()->SetSprite(i < filled ? kStarFilled : kStarEmpty);
  }
}

void RatePanel::StarTouch(int num) {
  PanelTools::PlayTap();
  starNum = num;
  // The row is painted before SetRate, because on the exit form StarGroup gives null once IsRate
  // is true.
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
  // Only the rate form stores the time it was closed; dismissing the exit prompt leaves that time
  // alone.
  if (!isExit) PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
  UIManager::Instance()->HidePanel(UIType::RATE, true);
}

void RatePanel::NoNowClick() {
  PanelTools::PlayTap();
  // This button is active on the rate form only, so the time is stored without a look at isExit.
  PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
  UIManager::Instance()->HidePanel(UIType::RATE, true);
}

void RatePanel::Exit() {
  PanelTools::PlayTap();
  engine::Engine::Get().Quit();
}
