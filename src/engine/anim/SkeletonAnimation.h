#pragma once
#include <glm/glm.hpp>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/anim/SkeletonData.h"
#include "engine/anim/TrackEntry.h"
#include "engine/core/Component.h"

namespace engine {

// A skeletal-animation player: tracks that play named animations of a SkeletonData, a skin, and
// completion callbacks. The picture itself is procedural: `poser` is called every frame after the
// animations advanced and moves, scales and colours the object's children to match.
class SkeletonAnimation : public Cloneable<SkeletonAnimation> {
 public:
  SkeletonAnimation() = default;
  SkeletonAnimation(const SkeletonAnimation& other);

  void SetSkeletonData(std::shared_ptr<const SkeletonData> data) { data_ = std::move(data); }
  const std::shared_ptr<const SkeletonData>& skeletonData() const { return data_; }

  // Set up by Initialize: the skin and the animation started on track 0.
  std::string initialSkinName = "default";
  std::string startingAnimation;
  bool startingLoop = false;
  float timeScale = 1.0f;

  // Clears the tracks, applies the initial skin and starts the starting animation.
  void Initialize(bool overwrite = true);
  // Also becomes the initial skin, so SetSkin then Initialize shows that skin.
  bool SetSkin(const std::string& name);
  const std::string& skin() const { return skin_; }

  // Null when the animation is unknown.
  TrackEntry* SetAnimation(int track, const std::string& name, bool loop);
  TrackEntry* AddAnimation(int track, const std::string& name, bool loop, float delay);
  void ClearTrack(int track);
  void ClearTracks();
  TrackEntry* GetCurrent(int track);

  // Tint of the whole figure (panels fade their figures with it).
  const glm::vec4& color() const { return color_; }
  void SetColor(const glm::vec4& color) { color_ = color; }

  // Fired for any track's completion, after the entry's own listeners.
  UIEvent<TrackEntry&> Complete;
  std::function<void(SkeletonAnimation&)> poser;

  void Update() override;
  void LateUpdate() override;

 private:
  struct Track {
    std::unique_ptr<TrackEntry> current;
    std::deque<std::unique_ptr<TrackEntry>> queue;
  };
  std::unique_ptr<TrackEntry> MakeEntry(int track, const std::string& name, bool loop);
  void Advance(int index, Track& track, float dt);

  std::shared_ptr<const SkeletonData> data_;
  std::string skin_ = "default";
  std::map<int, Track> tracks_;
  glm::vec4 color_{1.0f};
};

}  // namespace engine
