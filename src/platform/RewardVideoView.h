#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "platform/RewardedVideoOverlay.h"

namespace engine {
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

// The local network's video on screen: a full-screen overlay above every panel with a spinning
// "video", a progress bar and a countdown. When the countdown reaches zero the reward is earned;
// the close button ("CloseVideo") ends the video at any time, early ones without the reward.
class RewardVideoView : public engine::Component {
 public:
  static constexpr const char* kName = "RewardVideo";
  // Above the panel manager's canvas: the video covers every panel and takes every press.
  static constexpr int kSortingOrder = 90;

  // The overlay's tree, inactive, as a root object that survives scene loads.
  static RewardVideoView* Build();
  // The view of this engine, built on first use.
  static RewardVideoView* Instance();
  // The view of this engine, or null while no video has been shown.
  static RewardVideoView* Find();

  void Play(RewardedVideoOverlay::Playback playback);
  void CloseVideo();
  void Update() override;

  bool IsPlaying() const { return playing_; }
  // The countdown has run out: closing now grants the reward.
  bool earned() const { return earned_; }
  double remainingSeconds() const { return remaining_; }
  const std::string& countdownText() const;

 private:
  void ShowRemaining();

  engine::Ref<engine::Text> countdown_;
  engine::Ref<engine::Image> progress_;
  engine::Ref<engine::GameObject> disc_;
  RewardedVideoOverlay::Playback playback_;
  double remaining_ = 0.0;
  bool playing_ = false;
  bool earned_ = false;
};

// Presents the network's videos on the RewardVideoView of the current engine.
class RewardVideoViewOverlay : public RewardedVideoOverlay {
 public:
  void Present(Playback playback) override;
};
