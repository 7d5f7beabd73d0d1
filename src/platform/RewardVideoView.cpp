#include "platform/RewardVideoView.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/Log.h"
#include "engine/render/LayerMask.h"
#include "engine/render/TextureLibrary.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "base/UiFactory.h"
#include "base/UiTextures.h"

namespace {
constexpr const char* kTag = "ads";
// The record spins a turn every two seconds: enough motion to read as a playing video.
constexpr float kDiscDegreesPerSecond = 180.0f;
const glm::vec4 kGold{1.0f, 0.82f, 0.25f, 1.0f};

engine::Ref<RewardVideoView>& Current() {
  // The Ref reads as null once the view is destroyed, for example with its engine, and Instance
  // then builds a new one.
  static engine::Ref<RewardVideoView> view;
  return view;
}
}  // namespace

RewardVideoView* RewardVideoView::Build() {
  UiTextures::Register(engine::TextureLibrary::Get());
  engine::World& world = engine::Engine::Get().world();
  // Placed in the persistent scene so that a scene change does not take a running video with it.
  engine::GameObject* root = world.CreateObject(kName, world.persistentScene());
  root->SetLayer(engine::LayerMask::kUI);
  root->AddComponent<engine::RectTransform>();
  root->AddComponent<engine::Canvas>()->SetSortingOrder(kSortingOrder);
  auto* view = root->AddComponent<RewardVideoView>();

  // The backdrop takes every press meant for the game below.
  engine::GameObject* backdrop = UiFactory::Stretch("Backdrop", root);
  backdrop->AddComponent<engine::Image>("white", glm::vec4(0.02f, 0.02f, 0.05f, 0.94f));

  engine::GameObject* screen = UiFactory::Picture("VideoScreen", root, {0.0f, 140.0f}, {620.0f, 420.0f}, "ui_panel_light")->gameObject();
  UiFactory::Label("AdMark", screen, {-250.0f, 180.0f}, {90.0f, 34.0f}, "AD", 24, kGold);
  view->disc_ = UiFactory::Picture("VideoDisc", screen, {0.0f, 10.0f}, {260.0f, 260.0f}, "ui_disc")->gameObject();
  UiFactory::Label("VideoTitle", screen, {0.0f, -170.0f}, {560.0f, 40.0f}, "Rewarded video", 30);

  UiFactory::Picture("ProgressBack", root, {0.0f, -160.0f}, {620.0f, 18.0f}, "white", glm::vec4(1.0f, 1.0f, 1.0f, 0.15f));
  engine::Image* fill = UiFactory::Picture("ProgressFill", root, {0.0f, -160.0f}, {620.0f, 18.0f}, "white", kGold);
  fill->SetType(engine::Image::Type::Filled);
  fill->SetFillMethod(engine::Image::FillMethod::Horizontal);
  fill->SetFillAmount(0.0f);
  view->progress_ = fill;

  // Two lines at most, inside the narrowest screen the canvas keeps (its 720 units less margins).
  view->countdown_ = UiFactory::Label("CountdownText", root, {0.0f, -250.0f}, {560.0f, 96.0f}, "", 34);
  view->countdown_->SetWrap(true);
  // The button works from the first second, so closing early is possible and gives up the reward.
  // The raw pointer suffices because the button sits under the object that owns the view.
  engine::Button* close = UiFactory::HandlerButton("CloseVideo", root, {300.0f, 560.0f}, {84.0f, 84.0f}, "btn_grey",
                                                   "", 0, [view] { view->CloseVideo(); });
  UiFactory::Picture("Icon", close->gameObject(), {0.0f, 0.0f}, {44.0f, 44.0f}, "icon_close");

  root->SetActive(false);
  return view;
}

// Never builds a view, unlike Instance, so it gives null until the first video.
RewardVideoView* RewardVideoView::Find() { return Current().Get(); }

RewardVideoView* RewardVideoView::Instance() {
  if (RewardVideoView* view = Current().Get()) return view;
  RewardVideoView* view = Build();
  Current() = engine::Ref<RewardVideoView>(view);
  return view;
}

const std::string& RewardVideoView::countdownText() const {
  // The method returns a reference, so the fallback must outlive the call.
  static const std::string empty;
  return countdown_ ? countdown_->text() : empty;
}

void RewardVideoView::Play(RewardedVideoOverlay::Playback playback) {
  if (playing_) {
    // One video at a time: the one on screen is closed (without its reward) first.
    engine::Log::Warn(kTag, "a video was still on screen");
    // Must come before the new playback is stored, or the earlier video's closed callback would be
    // overwritten and never run.
    CloseVideo();
  }
  playback_ = std::move(playback);
  remaining_ = playback_.seconds;
  playing_ = true;
  earned_ = false;
  // The ad unit is the network's business, not the player's: it goes to the log only.
  engine::Log::Infof(kTag, "video of unit {}", playback_.unitId);
  gameObject()->SetActive(true);
  ShowRemaining();
}

void RewardVideoView::Update() {
  if (!playing_) return;
  // Unscaled: videos play while the game is paused (the revive offer stops the game's time).
  const double dt = engine::Time::Get().unscaledDeltaTime();
  if (disc_) {
    glm::vec3 euler = disc_->transform().localEulerAngles();
    // fmod keeps the angle within one turn so it does not grow without end. A frame of 0.5 s turns
    // the disc by 90 degrees.
    euler.z = std::fmod(euler.z - kDiscDegreesPerSecond * static_cast<float>(dt), 360.0f);
    disc_->transform().SetLocalEulerAngles(euler);
  }
  // Placed after the rotation, so the disc keeps spinning while the player has yet to close the
  // video.
  if (earned_) return;
  remaining_ = std::max(0.0, remaining_ - dt);
  if (remaining_ <= 0.0) {
    // Set once and checked above, so the reward is given a single time per video. A video of zero
    // seconds earns it on the first Update.
    earned_ = true;
    if (playback_.rewardEarned) playback_.rewardEarned();
  }
  ShowRemaining();
}

void RewardVideoView::ShowRemaining() {
  // Avoids dividing by zero for a video without a length, whose bar then shows full. With 30 s in
  // total and 7.5 s left, the bar stands at 0.75 and the text says 8.
  const double total = playback_.seconds > 0.0 ? playback_.seconds : 1.0;
  if (progress_) progress_->SetFillAmount(static_cast<float>(1.0 - remaining_ / total));
  if (!countdown_) return;
  if (earned_) {
    countdown_->SetText("Reward earned!\nClose the video to collect it.");
  } else {
    // Rounded up so that the last fraction of a second still reads as 1, not 0.
    countdown_->SetText(fmt::format("Reward in {} s", static_cast<int>(std::ceil(remaining_))));
  }
}

// Calls closed whether or not the reward was earned; a second press finds playing_ false and does
// nothing.
void RewardVideoView::CloseVideo() {
  if (!playing_) return;
  playing_ = false;
  gameObject()->SetActive(false);
  // The callback is moved out before playback_ is cleared and called last, so it may start the
  // next video at once without having its state wiped.
  auto closed = std::move(playback_.closed);
  playback_ = {};
  if (closed) closed();
}

void RewardVideoViewOverlay::Present(Playback playback) { RewardVideoView::Instance()->Play(std::move(playback)); }
