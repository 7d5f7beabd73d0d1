/*
 * Builds the trial offer from its layout, holds back its refusal button for a moment, and turns a
 * rewarded video into a started trial. Build leaves the panel hidden; RefreshUI then restarts the
 * button's fade on each show. Accepting leads through the video to GrantTrial, refusing goes
 * straight on, and both end in the manager's HidePanel. The player's saved trial number also tells
 * whether the reward was already given.
 */
#include "ui/TrialPanel.h"

#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/TaskManager.h"
#include "base/Analytics.h"
#include "player/PlayerLocalData.h"
#include "ui/PanelTools.h"
#include "ui/ThemePanel.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "TrialPanel";
// Used for the offer's wording only; GrantTrial does not read it.
constexpr int kTrialRuns = 3;

// The layout's small picture of the trial look takes that look's colour and name.
void ShowTrialLook(engine::GameObject* frame) {
  const int theme = GameConfig::trialThemeID;
  if (engine::GameObject* preview = PanelLayout::ObjectAt(frame, "Preview")) {
    preview->GetComponent<engine::Image>()->SetColor(ThemePanel::SwatchOf(theme));
  }
  if (engine::Text* name = PanelLayout::TextAt(frame, "Preview/Name")) name->SetText(ThemePanel::TitleOf(theme));
}
}  // namespace

engine::GameObject* TrialPanel::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/TrialPanel").Build<TrialPanel>(parent, [](TrialPanel* panel) {
    // The keys are the handler names the layout's buttons carry, so a rename has to be made in
    // both.
    return PanelLayout::Handlers{{"VideoBtnClic", [panel] { panel->VideoBtnClic(); }},
                                 {"CancelClick", [panel] { panel->CancelClick(); }}};
  });
  TrialPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  ShowTrialLook(frame);
  if (engine::Text* offer = PanelLayout::TextAt(frame, "Offer")) {
    offer->SetText("Watch a video to play your\nnext " + std::to_string(kTrialRuns) + " songs in this scene!");
  }
  if (engine::GameObject* no = PanelLayout::ObjectAt(frame, "CancelClick")) {
    panel->cancelGroup = no->AddComponent<engine::CanvasGroup>();
  }
  // Starts hidden, since the manager takes an active object for a shown panel.
  parts.root->SetActive(false);
  return parts.root;
}

void TrialPanel::RefreshUI() {
  engine::CanvasGroup* group = cancelGroup.Get();
  // Without a refusal button in the layout the reference is empty and there is nothing to fade.
  if (!group) return;
  // Invisible and not pressable until it has faded in.
  engine::Tween::KillTarget(group);
  group->SetAlpha(0.0f);
  group->SetInteractable(false);
  group->SetBlocksRaycasts(false);
  // The fade ends 3.5 seconds later, when the button may be gone, so the callback checks a
  // reference instead of keeping the raw pointer.
  engine::Ref<engine::CanvasGroup> handle(group);
  engine::Tween::Fade(group, 1.0f, kNoButtonSeconds).OnComplete([handle] {
    if (engine::CanvasGroup* g = handle.Get()) {
      g->SetInteractable(true);
      g->SetBlocksRaycasts(true);
    }
  });
}

void TrialPanel::VideoBtnClic() {
  PanelTools::PlaySound(MusicName::btn);
  // A video closed early grants nothing and the panel stays.
  RewardedOffer::Play(this, &TrialPanel::GrantTrial);
}

void TrialPanel::GrantTrial() {
  // Only once: a second grant would restart the trial's runs.
  if (!IsShown() || PlayerLocalData::TrialThemeNum() != 0) {
    engine::Log::Warn(kTag, "trial video reward after the offer was answered; ignored");
    return;
  }
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  Analytics::Event("video_trial_theme");
  // Any nonzero number closes the guard above: after this 1, a second reward is refused.
  PlayerLocalData::SetTrialThemeNum(1);
  UIManager::Instance()->HidePanel(UIType::TRIAL, true);
}

void TrialPanel::CancelClick() {
  PanelTools::PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::TRIAL, true);
}
