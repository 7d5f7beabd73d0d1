/*
 * Shows a decoded GIF on the Image beside it, swapping textures as unscaled time passes. Load
 * resets the player and shows frame 0; Update then advances by the frames' delays.
 */
#include "engine/ui/GifPlayer.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"

namespace engine {

bool GifPlayer::Load(const std::filesystem::path& path, Ready ready) {
  Clear();
  std::string error;
  animation_ = GifDecoder::DecodeFile(path, error);
  if (!animation_) {
    Log::Warnf("gif", "{}: {}", path.filename().string(), error);
    return false;
  }
  ShowFrame(0);
  playing_ = true;
  if (ready) ready();
  return true;
}

void GifPlayer::Clear() {
  playing_ = false;
  animation_.reset();
  frame_ = 0;
  shownFor_ = 0.0;
  if (auto* image = gameObject()->GetComponent<Image>()) image->SetTexture(nullptr);
}

void GifPlayer::ShowFrame(size_t index) {
  frame_ = index;
  shownFor_ = 0.0;
  if (auto* image = gameObject()->GetComponent<Image>()) image->SetTexture(animation_->frames[index]);
}

void GifPlayer::Update() {
  if (!playing_ || !animation_) return;
  shownFor_ += Time::Get().unscaledDeltaTime();
  // A long frame (a hitch) may pass several short GIF frames at once.
  size_t next = frame_;
  double left = shownFor_;
  double loop = 0.0;
  for (double d : animation_->delays) loop += d;
  // Whole loops are dropped first, so a long pause does not step through each of them.
  if (left > loop) left = std::fmod(left, loop);
  // With delays of 0.1 and 0.25 left at frame 0, this stops at frame 2 with 0.05 over.
  while (left >= animation_->delays[next]) {
    left -= animation_->delays[next];
    next = (next + 1) % animation_->frames.size();
  }
  if (next != frame_) {
    ShowFrame(next);
    // ShowFrame sets the time to 0, so the remainder is put back after it to keep the pace.
    shownFor_ = left;
  }
}

}  // namespace engine
