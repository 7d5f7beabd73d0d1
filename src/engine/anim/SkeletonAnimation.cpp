/*
 * Plays named animations on numbered tracks, each with a current entry and a queue of followers.
 * Update advances the track times, raises Complete and End, and moves queued entries up;
 * LateUpdate hands the component to the poser. Durations and skin names come from data_, and this
 * code only keeps time, leaving the posing to that callback. Listeners run in the middle of these
 * steps and may change the tracks, so the tracks are looked up again after Complete.
 */
#include "engine/anim/SkeletonAnimation.h"

#include <cmath>

#include "engine/io/Log.h"
#include "engine/time/Time.h"

namespace engine {

// Copies the settings, the data and the chosen skin. The tracks are left out, since they own their
// entries through unique_ptr, so playback isn't carried over to the copy.
SkeletonAnimation::SkeletonAnimation(const SkeletonAnimation& other)
    : Cloneable<SkeletonAnimation>(other),
      initialSkinName(other.initialSkinName),
      startingAnimation(other.startingAnimation),
      startingLoop(other.startingLoop),
      timeScale(other.timeScale),
      poser(other.poser),
      data_(other.data_),
      skin_(other.skin_) {}

// Running entries get their End event before the start. The bool is ignored: every call starts
// afresh. An unknown skin falls back to "default" but leaves initialSkinName as it was.
void SkeletonAnimation::Initialize(bool) {
  ClearTracks();
  if (!SetSkin(initialSkinName)) skin_ = "default";
  if (!startingAnimation.empty()) SetAnimation(0, startingAnimation, startingLoop);
}

bool SkeletonAnimation::SetSkin(const std::string& name) {
  // Without data there is nothing to check against, so any name is accepted.
  if (data_ && !data_->HasSkin(name)) {
    Log::Warnf("Anim", "no skin \"{}\"", name);
    return false;
  }
  skin_ = name;
  // A re-initialisation keeps the skin last chosen.
  initialSkinName = name;
  return true;
}

std::unique_ptr<TrackEntry> SkeletonAnimation::MakeEntry(int track, const std::string& name, bool loop) {
  const SkeletonData::Animation* animation = data_ ? data_->FindAnimation(name) : nullptr;
  if (!animation) {
    Log::Warnf("Anim", "no animation \"{}\"", name);
    return nullptr;
  }
  auto entry = std::make_unique<TrackEntry>();
  entry->trackIndex = track;
  entry->animation = name;
  entry->duration = animation->duration;
  entry->loop = loop;
  return entry;
}

TrackEntry* SkeletonAnimation::SetAnimation(int track, const std::string& name, bool loop) {
  // Made before the track is touched, so an unknown name leaves the current animation and its
  // queue alone.
  auto entry = MakeEntry(track, name, loop);
  if (!entry) return nullptr;
  Track& t = tracks_[track];
  // End is raised while the old entry still exists, because the assignment below destroys it.
  // Queued entries never started, so they are dropped without an End.
  if (t.current) t.current->End.Invoke(*t.current);
  t.queue.clear();
  t.current = std::move(entry);
  // The track keeps ownership; the pointer is good only until the entry is replaced or cleared.
  return t.current.get();
}

TrackEntry* SkeletonAnimation::AddAnimation(int track, const std::string& name, bool loop, float delay) {
  auto entry = MakeEntry(track, name, loop);
  if (!entry) return nullptr;
  entry->delay = delay;
  Track& t = tracks_[track];
  // On an idle track the entry starts at once and its delay has no effect.
  if (!t.current) {
    t.current = std::move(entry);
    return t.current.get();
  }
  t.queue.push_back(std::move(entry));
  return t.queue.back().get();
}

void SkeletonAnimation::ClearTrack(int track) {
  auto it = tracks_.find(track);
  if (it == tracks_.end()) return;
  // Raised before the erase, which destroys the entry.
  if (it->second.current) it->second.current->End.Invoke(*it->second.current);
  tracks_.erase(it);
}

void SkeletonAnimation::ClearTracks() {
  while (!tracks_.empty()) ClearTrack(tracks_.begin()->first);
}

TrackEntry* SkeletonAnimation::GetCurrent(int track) {
  auto it = tracks_.find(track);
  return it == tracks_.end() ? nullptr : it->second.current.get();
}

void SkeletonAnimation::Advance(int index, Track& track, float dt) {
  TrackEntry* e = track.current.get();
  if (!e) return;
  const float before = e->trackTime;
  e->trackTime += dt * e->timeScale;
  if (e->duration > 0.0f) {
    int completions = 0;
    if (e->loop) {
      // Counts the loop ends crossed in this step, as trackTime is never wrapped. With a duration
      // of 1, going from 0.9 to 2.1 gives 2 - 0 = 2 completions.
      completions = static_cast<int>(std::floor(e->trackTime / e->duration) - std::floor(before / e->duration));
    } else if (before < e->duration && e->trackTime >= e->duration) {
      completions = 1;
    }
    for (int i = 0; i < completions; ++i) {
      e->Complete.Invoke(*e);
      Complete.Invoke(*e);
      // A listener may have replaced or cleared the track.
      auto it = tracks_.find(index);
      // If the entry is no longer current, e may be destroyed, so neither the remaining
      // completions nor the queue may be handled.
      if (it == tracks_.end() || it->second.current.get() != e) return;
    }
  }
  if (!track.queue.empty()) {
    // A positive delay counts from the start of the current entry; zero or less counts from its
    // end. For a duration of 2, a delay of 0.5 starts at 0.5, 0 at 2 and -0.25 at 1.75. For a
    // looping entry that is the end of its first pass.
    const float startAt = track.queue.front()->delay > 0.0f ? track.queue.front()->delay : e->duration + track.queue.front()->delay;
    if (e->trackTime >= startAt) {
      // The overshoot goes to the next entry so that no time is lost: reaching 2.1 with a start at
      // 2 begins it at 0.1.
      const float carry = e->trackTime - startAt;
      e->End.Invoke(*e);
      track.current = std::move(track.queue.front());
      track.queue.pop_front();
      track.current->trackTime = carry;
    }
  }
}

void SkeletonAnimation::Update() {
  const float dt = static_cast<float>(Time::Get().deltaTime()) * timeScale;
  // Listeners may add or clear tracks during Advance, which would upset a direct walk over the
  // map. The indices are copied first and each is looked up again, so a cleared track is skipped
  // and a new index waits for the next update.
  std::vector<int> indices;
  for (auto& [index, track] : tracks_) indices.push_back(index);
  for (int index : indices) {
    auto it = tracks_.find(index);
    if (it != tracks_.end()) Advance(index, it->second, dt);
  }
}

void SkeletonAnimation::LateUpdate() {
  if (poser) poser(*this);
}

}  // namespace engine
