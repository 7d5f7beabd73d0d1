#include "engine/render/RenderScale.h"

#include <algorithm>
#include <iterator>

#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"

namespace engine {

namespace {
constexpr const char* kKey = "RenderScale";
constexpr size_t kStepCount = std::size(RenderScale::kAutoSteps);
}  // namespace

RenderScale& RenderScale::Get() { return Engine::Get().System<RenderScale>(); }

int RenderScale::choice() {
  if (choice_ < 0) {
    const int stored = KeyValueStore::Get().GetInt(kKey, kAuto);
    const bool known = std::find(std::begin(kChoices), std::end(kChoices), stored) != std::end(kChoices);
    if (!known) Log::Warnf("Render", "stored render scale {} is not a choice; automatic", stored);
    choice_ = known ? stored : kAuto;
  }
  return choice_;
}

bool RenderScale::SetChoice(int percent) {
  if (std::find(std::begin(kChoices), std::end(kChoices), percent) == std::end(kChoices)) return false;
  choice_ = percent;
  KeyValueStore::Get().SetInt(kKey, percent);
  // The automatic scale starts again from the full resolution.
  step_ = 0;
  window_.clear();
  windowsSinceStep_ = 0;
  roomWindows_ = 0;
  upWait_ = kUpWaitWindows;
  lastStepWasUp_ = false;
  return true;
}

int RenderScale::NextChoice(int percent) {
  const auto* at = std::find(std::begin(kChoices), std::end(kChoices), percent);
  if (at == std::end(kChoices) || at + 1 == std::end(kChoices)) return kChoices[0];
  return *(at + 1);
}

float RenderScale::scale() {
  const int c = choice();
  return c == kAuto ? kAutoSteps[step_] : static_cast<float>(c) / 100.0f;
}

void RenderScale::OnSceneFrame(double seconds, double periodSeconds) {
  if (choice() != kAuto || periodSeconds <= 0.0) return;
  window_.push_back(seconds);
  if (window_.size() < static_cast<size_t>(kWindowFrames)) return;
  JudgeWindow(periodSeconds);
  window_.clear();
}

void RenderScale::JudgeWindow(double periodSeconds) {
  ++windowsSinceStep_;
  // The slowest tenth: a single hitch (a texture upload, a scene load) moves nothing.
  std::sort(window_.begin(), window_.end());
  const double slow = window_[window_.size() * 9 / 10];
  if (lastStepWasUp_ && windowsSinceStep_ > kUpWaitWindows) {
    // The last step up held: later ones need not wait longer than the first.
    lastStepWasUp_ = false;
    upWait_ = kUpWaitWindows;
  }
  if (slow > kLateShare * periodSeconds) {
    roomWindows_ = 0;
    if (step_ + 1 >= kStepCount) return;
    // A step up undone this soon was too much: the next try waits twice as long.
    if (lastStepWasUp_) upWait_ = std::min(upWait_ * 2, kMaxUpWaitWindows);
    StepTo(step_ + 1, periodSeconds);
    return;
  }
  if (step_ == 0) return;
  // The scene's cost grows with its pixels; the frame's other work does not, so this overestimates.
  const double grow = static_cast<double>(kAutoSteps[step_ - 1]) / static_cast<double>(kAutoSteps[step_]);
  if (slow * grow * grow >= kRoomShare * periodSeconds) {
    roomWindows_ = 0;
    return;
  }
  if (++roomWindows_ >= upWait_) StepTo(step_ - 1, periodSeconds);
}

void RenderScale::StepTo(size_t step, double periodSeconds) {
  lastStepWasUp_ = step < step_;
  step_ = step;
  windowsSinceStep_ = 0;
  roomWindows_ = 0;
  Log::Infof("Render", "scene drawn at {:.0f}% for a frame period of {:.1f} ms", kAutoSteps[step] * 100.0f, periodSeconds * 1e3);
}

}  // namespace engine
