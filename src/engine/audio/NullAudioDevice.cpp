/*
 * Simulates playback without output by computing each voice's position from the engine's unscaled
 * time. A voice stores an anchor, a frame position and the time it was valid, and Advance brings
 * it up to now. Methods that read the position or change how it moves call Advance first, so no
 * per-frame update is needed.
 */
#include "engine/audio/NullAudioDevice.h"

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/time/Time.h"

namespace engine {

double NullAudioDevice::Now() { return Time::Get().unscaledTime(); }

NullAudioDevice::Voice* NullAudioDevice::Find(VoiceId voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

void NullAudioDevice::Advance(Voice& v) {
  const double now = Now();
  if (v.playing && v.clip) {
    // Half a second at 44100 Hz and pitch 1 adds 22050 frames.
    v.anchorFrames += (now - v.anchorTime) * v.clip->frequency() * v.pitch;
    const auto length = static_cast<double>(v.clip->samples());
    if (v.anchorFrames >= length) {
      if (v.loop && length > 0) {
        // Keeps the overshoot, even over several rounds: frame 2300 of a 1000-frame clip becomes
        // 300.
        v.anchorFrames = std::fmod(v.anchorFrames, length);
      } else {
        // A finished voice rewinds, so the next Play starts from the beginning.
        v.playing = false;
        v.anchorFrames = 0.0;
      }
    }
  }
  // Moved for idle voices too, or the time spent paused would count as played after a resume.
  v.anchorTime = now;
}

AudioDevice::VoiceId NullAudioDevice::CreateVoice() {
  const VoiceId id = next_++;
  voices_[id].anchorTime = Now();
  return id;
}

void NullAudioDevice::DestroyVoice(VoiceId voice) { voices_.erase(voice); }

void NullAudioDevice::SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) {
  if (Voice* v = Find(voice)) {
    v->clip = std::move(clip);
    v->playing = false;
    v->anchorFrames = 0.0;
    v->anchorTime = Now();
  }
}

void NullAudioDevice::SetVolume(VoiceId voice, float volume) {
  if (Voice* v = Find(voice)) v->volume = volume;
}

float NullAudioDevice::VolumeOf(VoiceId voice) const {
  auto it = voices_.find(voice);
  return it == voices_.end() ? 0.0f : it->second.volume;
}

void NullAudioDevice::SetPitch(VoiceId voice, float pitch) {
  if (Voice* v = Find(voice)) {
    // Time already elapsed is counted at the old pitch before the new one applies.
    Advance(*v);
    v->pitch = pitch;
  }
}

void NullAudioDevice::SetLoop(VoiceId voice, bool loop) {
  if (Voice* v = Find(voice)) {
    // Settled under the old setting first: a voice already past its end stops instead of wrapping
    // when looping is turned on late.
    Advance(*v);
    v->loop = loop;
  }
}

void NullAudioDevice::Play(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v || !v->clip || v->clip->samples() == 0) return;
  // Must run before `playing` is set, so that idle time isn't added to the position.
  Advance(*v);
  v->playing = true;
  playLog_.push_back({voice, v->clip->name(), Now(), v->volume});
}

void NullAudioDevice::Pause(VoiceId voice) {
  if (Voice* v = Find(voice)) {
    Advance(*v);
    v->playing = false;
  }
}

void NullAudioDevice::Stop(VoiceId voice) {
  if (Voice* v = Find(voice)) {
    v->playing = false;
    v->anchorFrames = 0.0;
    v->anchorTime = Now();
  }
}

bool NullAudioDevice::IsPlaying(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v) return false;
  // The end of a clip is noticed only when Advance runs, so the flag would be stale without this.
  Advance(*v);
  return v->playing;
}

int64_t NullAudioDevice::GetSampleOffset(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v) return 0;
  Advance(*v);
  // The epsilon keeps stepped frame times (1/60 s sums) from landing one frame short.
  return static_cast<int64_t>(std::floor(v->anchorFrames + 1e-6));
}

void NullAudioDevice::SetSampleOffset(VoiceId voice, int64_t frames) {
  Voice* v = Find(voice);
  if (!v) return;
  // Without a clip the length is 0, so any seek lands on frame 0.
  const int64_t length = v->clip ? v->clip->samples() : 0;
  if (frames < 0) frames = 0;
  if (frames > length) frames = length;
  v->anchorFrames = static_cast<double>(frames);
  v->anchorTime = Now();
}

double NullAudioDevice::GetHeardPosition(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v) return 0.0;
  Advance(*v);
  // Nothing is queued, so the heard position is the current one, fraction included.
  return v->anchorFrames;
}

}  // namespace engine
