#pragma once
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/core/Component.h"
#include "engine/render/GifDecoder.h"

namespace engine {

// Plays an animated GIF on the Image of its object, frame by frame in unscaled time, looping.
class GifPlayer : public Component {
 public:
  using Ready = std::function<void()>;

  // Decodes the file and starts playing from its first frame; `ready` runs once the frames are
  // there. A file that cannot be read or decoded clears the player, logs and returns false.
  bool Load(const std::filesystem::path& path, Ready ready = {});
  void Play() { playing_ = animation_.has_value(); }
  void Stop() { playing_ = false; }
  // Drops the frames and leaves the image without a picture.
  void Clear();

  bool isPlaying() const { return playing_; }
  size_t frameIndex() const { return frame_; }
  size_t frameCount() const { return animation_ ? animation_->frames.size() : 0; }

  void Update() override;

 private:
  void ShowFrame(size_t index);

  std::optional<GifAnimation> animation_;
  size_t frame_ = 0;
  double shownFor_ = 0.0;
  bool playing_ = false;
};

}  // namespace engine
