/*
 * Drives the gift box page from opening to payout. Build caches the layout's parts and leaves the
 * page inactive; RefreshUI hides the offer, queues the box animations and shows the buttons after
 * a delay. PoseGiftBox turns the animation's track time into positions for the box's parts. Both
 * paying routes go through Grant, which records the day before adding coins, and then through
 * CloseClick, which records it again and tells the main scene to refresh. The check that today's
 * gift is still open must therefore come before either call.
 */
#include "ui/DailyPanel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/tween/Ease.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/anim/SkeletonData.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/CollectCoinsEff.h"
#include "meta/TaskManager.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/MainView.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "DailyPanel";
constexpr float kOpenSeconds = 1.0f;
constexpr float kIdleSeconds = 1.6f;
// Equals kOpenSeconds, so the buttons appear just as the lid stops rising; change the two
// together.
constexpr double kOfferDelay = 1.0;
constexpr float kLidRise = 70.0f;

std::string GotCoins(int coins) { return "Got " + std::to_string(coins) + " coins."; }

// Holds just the names and lengths of the two animations, since the motion itself is computed in
// PoseGiftBox. The static is built on the first call and shared by later ones.
std::shared_ptr<const engine::SkeletonData> GiftBoxData() {
  static const auto data = [] {
    auto d = std::make_shared<engine::SkeletonData>();
    d->animations = {{"animation", kOpenSeconds}, {"animation2", kIdleSeconds}};
    return d;
  }();
  return data;
}

void Place(engine::GameObject* box, const char* part, glm::vec2 at, float scale, float degrees = 0.0f) {
  engine::Transform* t = box->transform().Find(part);
  if (!t) return;
  engine::RectTransform::Of(t->gameObject())->SetAnchoredPosition(at);
  t->SetLocalScale(glm::vec3(scale));
  t->SetLocalEulerAngles({0.0f, 0.0f, degrees});
}

// "animation": the box shakes, then the lid flies off and the glow swells; "animation2": the lid
// floats above the open box and the glow breathes.
void PoseGiftBox(engine::SkeletonAnimation& skeleton) {
  engine::GameObject* box = skeleton.gameObject();
  engine::TrackEntry* entry = skeleton.GetCurrent(0);
  float shake = 0.0f;
  float lift = 0.0f;
  float tilt = 0.0f;
  float glow = 0.0f;
  if (entry && entry->animation == "animation") {
    const float t = std::clamp(entry->trackTime / kOpenSeconds, 0.0f, 1.0f);
    // The swing fades linearly to zero at the halfway point, so the box is still when the lid
    // starts to rise. At t = 0.25 the amplitude is 6 * 0.5 = 3.
    shake = t < 0.5f ? 6.0f * std::sin(t * 60.0f) * (1.0f - t * 2.0f) : 0.0f;
    // Negative during the first half, so a closed lid there relies on SmoothStep returning 0 for
    // such input.
    const float open = engine::SmoothStep((t - 0.5f) / 0.5f);
    lift = kLidRise * open;
    tilt = -12.0f * open;
    glow = open;
  } else if (entry) {
    // Maps each idle cycle to a full turn: at 2.0 s, fmod leaves 0.4, a quarter turn, giving lift
    // 78, tilt -9 and glow 1.08. Phase 0 gives lift 70, tilt -12 and glow 1, the pose in which the
    // opening ends, so the switch shows no jump.
    const float phase = std::fmod(entry->trackTime, kIdleSeconds) / kIdleSeconds * 6.2831853f;
    lift = kLidRise + 8.0f * std::sin(phase);
    tilt = -12.0f + 3.0f * std::sin(phase);
    glow = 1.0f + 0.08f * std::sin(phase);
  }
  Place(box, "Glow", {0.0f, 20.0f}, glow);
  Place(box, "Body", {shake, -40.0f}, 1.0f);
  Place(box, "Lid", {shake, 45.0f + lift}, 1.0f, tilt);
}

// The box of the layout comes alive: its parts are posed by the open and idle animations.
void AnimateGiftBox(engine::GameObject* box, DailyPanel* panel) {
  // Without a box in the layout boxSkeleton stays empty; RefreshUI then skips the animation but
  // still brings up the offer.
  if (!box) return;
  auto* skeleton = box->AddComponent<engine::SkeletonAnimation>();
  skeleton->SetSkeletonData(GiftBoxData());
  skeleton->poser = PoseGiftBox;
  panel->boxSkeleton = skeleton;
}
}  // namespace

engine::GameObject* DailyPanel::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/DailyPanel").Build<DailyPanel>(parent, [](DailyPanel* panel) {
    return PanelLayout::Handlers{{"CloseClick", [panel] { panel->CloseClick(); }},
                                 {"VideoBtnClic", [panel] { panel->VideoBtnClic(); }},
                                 {"CancelClick", [panel] { panel->CancelClick(); }}};
  });
  DailyPanel* panel = parts.panel;
  parts.root->AddComponent<CollectCoinsEff>();
  engine::GameObject* frame = parts.frame;
  AnimateGiftBox(PanelLayout::ObjectAt(frame, "GiftBox"), panel);
  panel->coinIcon = PanelLayout::ObjectAt(frame, "Coin");
  panel->coinText = PanelLayout::TextAt(frame, "CoinText");
  panel->videoBtn = PanelLayout::ObjectAt(frame, "VideoBtnClic");
  panel->cancelBtn = PanelLayout::ObjectAt(frame, "CancelClick");
  // The rewards are the panel's rules.
  if (engine::Text* text = PanelLayout::TextAt(frame, "VideoBtnClic/Text")) {
    text->SetText("Get " + std::to_string(kVideoCoin) + " coins");
  }
  if (engine::Text* text = PanelLayout::TextAt(frame, "CancelClick/Text")) {
    text->SetText("Just collect " + std::to_string(GetCoin()));
  }
  parts.root->SetActive(false);
  return parts.root;
}

void DailyPanel::RefreshUI() {
  if (engine::Text* text = coinText.Get()) text->SetText("+" + std::to_string(GetCoin()));
  ShowOffer(false);
  if (engine::SkeletonAnimation* box = boxSkeleton.Get()) {
    box->SetAnimation(0, "animation", false);
    box->AddAnimation(0, "animation2", true, 0.0f);
  }
  // The page can be hidden or destroyed during the delay, so the callback holds a Ref and checks
  // IsShown before touching the controls.
  engine::Engine::Get().delays().After(kOfferDelay, [self = engine::Ref<DailyPanel>(this)] {
    if (DailyPanel* panel = self.Get(); panel && panel->IsShown()) panel->ObjVisible();
  }, engine::Ref<engine::Object>(this));
}

void DailyPanel::ShowOffer(bool shown) {
  for (const engine::Ref<engine::GameObject>* part : {&coinIcon, &videoBtn, &cancelBtn}) {
    if (engine::GameObject* o = part->Get()) o->SetActive(shown);
  }
  if (engine::Text* text = coinText.Get()) text->gameObject()->SetActive(shown);
}

void DailyPanel::ObjVisible() { ShowOffer(true); }

// Whether the gift is still open is noted at the click, not when the video ends: closing the page
// meanwhile records the day, and a later check would refuse coins the player has earned.
void DailyPanel::VideoBtnClic() {
  PanelTools::PlaySound(MusicName::btn);
  // A video closed early grants nothing and the panel stays.
  videoForToday_ = PlayerLocalData::CanShowDaily();
  RewardedOffer::Play(this, &DailyPanel::GrantVideoCoins);
}

void DailyPanel::GrantVideoCoins() {
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  // Never a second gift on a day already handled when the video started.
  if (videoForToday_) {
    // Cleared before paying, so one click on the video button cannot pay twice.
    videoForToday_ = false;
    if (!IsShown()) engine::Log::Warn(kTag, "video watched after the gift panel closed; paid all the same");
    Grant(kVideoCoin);
  } else {
    engine::Log::Warn(kTag, "today's gift was already handled; the video pays nothing");
  }
  CloseClick();
}

void DailyPanel::CancelClick() {
  PanelTools::PlaySound(MusicName::btn);
  // Has to run before CloseClick, which marks the day as taken.
  if (PlayerLocalData::CanShowDaily()) Grant(GetCoin());
  CloseClick();
}

void DailyPanel::Grant(int coins) {
  // The day is recorded with the coins, so a second grant on the same day finds it taken.
  PlayerLocalData::SetDailyTime(engine::Engine::Get().wallClock().Now());
  PanelTools::PlaySound(MusicName::getgold);
  PlayerLocalData::SetCoin(PlayerLocalData::Coin() + coins);
  UIManager::Instance()->ShowTip(GotCoins(coins), 1.5f);
  FlyCoins();
}

// Purely visual: Grant has already stored the coins, so returning early when the menu is not shown
// loses nothing.
void DailyPanel::FlyCoins() {
  auto* menu = UIManager::Instance()->GetPanel<MainView>(UIType::MAIN);
  engine::Text* counter = menu && menu->IsShown() ? menu->coinText.Get() : nullptr;
  auto* fly = gameObject()->GetComponent<CollectCoinsEff>();
  if (!counter || !fly) return;
  engine::Transform* icon = counter->transform()->parent()->Find("icon");
  // Over the menu, outside this panel, which closes as they set off.
  fly->CollectCoinInto(transform()->parent(), icon ? icon->gameObject() : counter->gameObject());
}

// Last step of every route. Called by itself it gives the gift up, as the day is recorded without
// coins. The IsShown check matters when a video ends after the page has already been closed.
void DailyPanel::CloseClick() {
  PlayerLocalData::SetDailyTime(engine::Engine::Get().wallClock().Now());
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
  if (IsShown()) UIManager::Instance()->HidePanel(UIType::DAILY, true);
}
