/*
 * Offers to revive the player for coins or a video while a countdown runs. RefreshUI resets the
 * countdown and the balance, and Update lowers reviveTime until the cancel button appears at zero;
 * the panel does not close by itself. Both ways of paying end in GameRevive and cancelling ends in
 * GameOver. Each of these hides the panel and posts GameSceneEvent::Resurrect, with true or false.
 */
#include "ui/RevivePanel.h"

#include <cmath>
#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/TaskManager.h"
#include "base/Analytics.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "RevivePanel";
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);

// Whole seconds as the countdown shows them, rounded half away from zero.
std::string WholeSeconds(float seconds) { return std::to_string(static_cast<int>(std::lround(seconds))); }
}  // namespace

engine::GameObject* RevivePanel::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/RevivePanel").Build<RevivePanel>(parent, [](RevivePanel* panel) {
    return PanelLayout::Handlers{{"CoinBtnClick", [panel] { panel->CoinBtnClick(); }},
                                 {"VideoBtnClic", [panel] { panel->VideoBtnClic(); }},
                                 {"CancelClick", [panel] { panel->CancelClick(); }}};
  });
  RevivePanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;

  // A tap anywhere off the buttons shortens the wait; it lies under the frame.
  engine::Button* touch = UiFactory::HandlerButton("TouchClick", parts.root, {0.0f, 0.0f}, {0.0f, 0.0f}, "white", "", 0,
                                                   [panel] { panel->TouchClick(); }, glm::vec4(0.0f));
  // The button is created without a size, so it gets its area here by filling the root.
  touch->gameObject()->GetComponent<engine::RectTransform>()->StretchToParent();
  // Taking over the frame's sibling index pushes the frame one place further, so the frame is
  // drawn later and its own buttons get their presses first.
  touch->gameObject()->transform().SetSiblingIndex(frame->transform().GetSiblingIndex());

  if (engine::GameObject* fill = PanelLayout::ObjectAt(frame, "Clock/Fill")) {
    panel->fillImage = fill->GetComponent<engine::Image>();
  }
  panel->timeText = PanelLayout::TextAt(frame, "Clock/TimeText");
  panel->coinText = PanelLayout::TextAt(frame, "Balance/CoinText");
  panel->revivecoinText = PanelLayout::TextAt(frame, "CoinBtnClick/ReviveCoinText");
  panel->cancelText = PanelLayout::ObjectAt(frame, "CancelClick");
  parts.root->SetActive(false);
  return parts.root;
}

// started_ turns a second call into a no-op, so the coin listener is added only once. The price is
// written here once as well.
void RevivePanel::Start() {
  if (started_) return;
  started_ = true;
  if (engine::Text* text = revivecoinText.Get()) text->SetText("-" + std::to_string(GameConfig::reviveCoin));
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::RefreshCoinLife, this,
                                            [this](engine::Component*) { RefreshCoin(); });
}

void RevivePanel::RefreshUI() {
  if (engine::GameObject* cancel = cancelText.Get()) cancel->SetActive(false);
  // Without this reset, Update would return at once after an earlier countdown had run out.
  isTimeEnd = false;
  reviveTime = GameConfig::reviveTime;
  ShowTimeLeft();
  RefreshCoin();
}

void RevivePanel::RefreshCoin() {
  if (engine::Text* text = coinText.Get()) text->SetText(engine::Text::FormatN0(PlayerLocalData::Coin()));
}

void RevivePanel::Update() {
  if (isTimeEnd) return;
  // The test comes before the subtraction, so the end is handled one call later: 0.01 s left minus
  // a 0.016 s frame is shown as 0, and the next Update brings up the cancel button.
  if (reviveTime <= 0.0f) {
    if (engine::GameObject* cancel = cancelText.Get()) cancel->SetActive(true);
    reviveTime = 0.0f;
    isTimeEnd = true;
    ShowTimeLeft();
    return;
  }
  // The panel's own time: the run is paused, the countdown is not.
  reviveTime -= static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  ShowTimeLeft();
}

void RevivePanel::ShowTimeLeft() {
  // A frame or a tap can take reviveTime below zero, so it is clamped before it is shown. The text
  // is rounded but the fill is not: 2.5 s left reads "3", 2.4 s reads "2".
  const float left = std::max(reviveTime, 0.0f);
  if (engine::Text* text = timeText.Get()) text->SetText(WholeSeconds(left));
  if (engine::Image* fill = fillImage.Get()) fill->SetFillAmount(left / GameConfig::reviveTime);
}

void RevivePanel::TouchClick() {
  PanelTools::PlaySound(MusicName::btn);
  if (reviveTime <= 0.0f) {
    reviveTime = 0.0f;
    if (engine::Image* fill = fillImage.Get()) fill->SetFillAmount(0.0f);
  } else {
    // The text and the cancel button are left to Update. A tap at 0.4 s gives -0.6, and the next
    // Update ends the countdown.
    reviveTime -= 1.0f;
  }
}

void RevivePanel::CoinBtnClick() {
  // A balance equal to the price is enough and leaves 0. This test is what keeps the subtraction
  // below from going negative.
  if (PlayerLocalData::Coin() < GameConfig::reviveCoin) {
    // The run waits here; coins earned in the shop refresh this panel's balance.
    UIManager::Instance()->ShowPanel(UIType::COINSHOP, true);
    return;
  }
  Analytics::Event("coin_revive");
  PanelTools::PlaySound(MusicName::pay);
  PlayerLocalData::SetCoin(PlayerLocalData::Coin() - GameConfig::reviveCoin);
  RefreshCoin();
  GameRevive();
}

void RevivePanel::VideoBtnClic() {
  PanelTools::PlaySound(MusicName::btn);
  // A video closed early grants nothing and the panel stays.
  RewardedOffer::Play(this, &RevivePanel::GrantVideoRevive);
}

void RevivePanel::GrantVideoRevive() {
  // The panel may have closed while the video ran, so a late reward must not post a second
  // Resurrect for a run already decided.
  if (!IsShown()) {
    engine::Log::Warn(kTag, "video reward arrived after the panel closed; ignored");
    return;
  }
  Analytics::Event("video_revive");
  GameRevive();
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
}

// Shared end of both revive paths. It checks neither coins nor reward, so the caller has to settle
// those first.
void RevivePanel::GameRevive() {
  TaskManager::Count(TaskData::TaskType::REVIVE, 1);
  UIManager::Instance()->HideAllPanel(false);
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, this, true);
}

void RevivePanel::CancelClick() {
  PanelTools::PlaySound(MusicName::btn);
  GameOver();
}

void RevivePanel::GameOver() {
  UIManager::Instance()->HidePanel(UIType::REVIVE, true);
  // The value false tells the listeners of the event that the run was given up.
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, this, false);
}
