#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/HeadlessRunner.h"
#include "platform/AdmobManager.h"
#include "platform/RewardedVideoConfig.h"
#include "platform/RewardedVideoOverlay.h"
#include "platform/RewardedVideoService.h"
#include "ui/SDKManager.h"

// The local rewarded-video network with every unit filling at once, and the service root with its
// ads manager; the test plays the viewer of each presented video.
class LocalAds {
 public:
  class RecordingOverlay : public RewardedVideoOverlay {
   public:
    void Present(Playback playback) override { shown.push_back(std::move(playback)); }
    std::vector<Playback> shown;
  };

  // Call with the test's engine current.
  explicit LocalAds(const std::string& fill = "always") {
    RewardedVideoConfig config;
    RewardedVideoConfig::ApplyFillText(fill, config);
    config.loadSeconds = 0.0;
    config.videoSeconds = 1.0;
    service = std::make_shared<RewardedVideoService>(config);
    service->SetOverlay(overlay);
    RewardedVideoService::SetShared(service);
    VorniskTools::SDKManager::Create();
  }
  ~LocalAds() { RewardedVideoService::SetShared(nullptr); }

  VorniskTools::AdmobManager* ads() const { return VorniskTools::AdmobManager::GetInstance(); }
  // Frames 1 ms of real time apart (the network works in real time), at most about 3 s.
  static bool StepUntil(engine::HeadlessRunner& runner, const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      runner.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  bool WaitForVideo(engine::HeadlessRunner& runner) {
    return StepUntil(runner, [this] { return ads() && ads()->IsVideoReady(); });
  }
  // The viewer watches the last presented video to the end (or closes it early).
  bool Watch(bool toTheEnd = true) {
    if (overlay->shown.empty()) return false;
    RewardedVideoOverlay::Playback& video = overlay->shown.back();
    if (toTheEnd) video.rewardEarned();
    video.closed();
    return true;
  }

  std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
  std::shared_ptr<RewardedVideoService> service;
};
