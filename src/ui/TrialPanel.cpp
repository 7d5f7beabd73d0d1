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
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "TrialPanel";
constexpr int kTrialRuns = 3;
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);

// A small picture of the trial look: its colour, four lanes and a few notes on them.
void BuildPreview(engine::GameObject* frame) {
  const int theme = GameConfig::trialThemeID;
  engine::Image* picture = UiFactory::Picture("Preview", frame, {0.0f, 90.0f}, {460.0f, 260.0f}, "white",
                                              ThemePanel::SwatchOf(theme));
  engine::GameObject* preview = picture->gameObject();
  for (int lane = 0; lane < 4; ++lane) {
    const float x = -135.0f + 90.0f * static_cast<float>(lane);
    UiFactory::Picture("Lane" + std::to_string(lane), preview, {x, 20.0f}, {6.0f, 170.0f}, "white",
                       glm::vec4(1.0f, 1.0f, 1.0f, 0.45f));
    UiFactory::Picture("Note" + std::to_string(lane), preview, {x, 75.0f - 35.0f * static_cast<float>((lane * 3) % 4)},
                       {40.0f, 40.0f}, "circle", glm::vec4(1.0f, 1.0f, 1.0f, 0.9f));
  }
  UiFactory::Label("Name", preview, {0.0f, -105.0f}, {420.0f, 44.0f}, ThemePanel::TitleOf(theme), 30)
      ->SetFontStyle(engine::FontStyle::Bold);
}
}  // namespace

engine::GameObject* TrialPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<TrialPanel>("TrialPanel", parent, {600.0f, 760.0f}, 0.7f);
  TrialPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;

  UiFactory::Label("Title", frame, {0.0f, 310.0f}, {520.0f, 70.0f}, "Like this scene?", 48)
      ->SetFontStyle(engine::FontStyle::Bold);
  BuildPreview(frame);
  UiFactory::Label("Offer", frame, {0.0f, -95.0f}, {520.0f, 90.0f},
                   "Watch a video to play your\nnext " + std::to_string(kTrialRuns) + " songs in this scene!", 30, kGold);

  engine::Button* video = UiFactory::HandlerButton("VideoBtnClic", frame, {0.0f, -210.0f}, {400.0f, 96.0f}, "btn_green",
                                                   "", 0, [panel] { panel->VideoBtnClic(); });
  UiFactory::Picture("Icon", video->gameObject(), {-130.0f, 0.0f}, {56.0f, 56.0f}, "icon_video");
  UiFactory::Label("Text", video->gameObject(), {30.0f, 0.0f}, {280.0f, 70.0f}, "Try it", 38)
      ->SetFontStyle(engine::FontStyle::Bold);

  engine::Button* no = UiFactory::HandlerButton("CancelClick", frame, {0.0f, -310.0f}, {300.0f, 60.0f}, "white",
                                                "No, thanks", 30, [panel] { panel->CancelClick(); }, glm::vec4(0.0f));
  panel->cancelGroup = no->gameObject()->AddComponent<engine::CanvasGroup>();
  parts.root->SetActive(false);
  return parts.root;
}

void TrialPanel::RefreshUI() {
  engine::CanvasGroup* group = cancelGroup.Get();
  if (!group) return;
  // Invisible and not pressable until it has faded in.
  engine::Tween::KillTarget(group);
  group->SetAlpha(0.0f);
  group->SetInteractable(false);
  group->SetBlocksRaycasts(false);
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
  PlayerLocalData::SetTrialThemeNum(1);
  UIManager::Instance()->HidePanel(UIType::TRIAL, true);
}

void TrialPanel::CancelClick() {
  PanelTools::PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::TRIAL, true);
}
