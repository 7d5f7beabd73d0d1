/*
 * Plays a clip through a voice on the current audio device while keeping clip, volume, pitch and
 * loop itself. Device access goes through Voice(), which makes a new voice when the device
 * generation has changed and pushes the kept settings to it. The position lives in the device, so
 * it does not carry over to a new one. Without an engine the setters change only the kept fields.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"

namespace engine {

// voice_ and generation_ keep their defaults, so the copy makes its own voice on first use, and it
// starts unpaused.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      clip_(other.clip_),
      volume_(other.volume_),
      pitch_(other.pitch_),
      loop_(other.loop_) {}

AudioSource::~AudioSource() = default;

std::unique_ptr<Component> AudioSource::Clone() const {
  return std::make_unique<AudioSource>(*this);
}

AudioDevice* AudioSource::Voice() {
  if (!Engine::HasInstance()) return nullptr;
  AudioSystem& system = AudioSystem::Get();
  AudioDevice& device = system.device();
  // generation_ starts at -1 and the system's counts up from 0, so a first call lands here too.
  if (generation_ != system.generation()) {
    // A new device (or the first use): the old voice died with the old device.
    generation_ = system.generation();
    voice_ = device.CreateVoice();
    device.SetClip(voice_, clip_);
    device.SetVolume(voice_, volume_);
    device.SetPitch(voice_, pitch_);
    device.SetLoop(voice_, loop_);
    paused_ = false;
  }
  return &device;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  clip_ = std::move(clip);
  paused_ = false;
  if (AudioDevice* d = Voice()) d->SetClip(voice_, clip_);
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (AudioDevice* d = Voice()) d->SetVolume(voice_, volume_);
}

void AudioSource::SetPitch(float pitch) {
  pitch_ = pitch;
  if (AudioDevice* d = Voice()) d->SetPitch(voice_, pitch_);
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  if (AudioDevice* d = Voice()) d->SetLoop(voice_, loop_);
}

void AudioSource::Play() {
  // Fetched before paused_ is read, because making a new voice clears that flag.
  AudioDevice* d = Voice();
  if (!d) return;
  // Stopping rewinds a voice that is already playing; a paused one skips this and resumes where it
  // stands.
  if (!paused_) {
    if (d->IsPlaying(voice_)) d->Stop(voice_);
  }
  paused_ = false;
  d->Play(voice_);
}

void AudioSource::Pause() {
  AudioDevice* d = Voice();
  if (!d || !d->IsPlaying(voice_)) return;
  d->Pause(voice_);
  paused_ = true;
}

void AudioSource::UnPause() {
  AudioDevice* d = Voice();
  if (!d || !paused_) return;
  paused_ = false;
  d->Play(voice_);
}

void AudioSource::Stop() {
  AudioDevice* d = Voice();
  paused_ = false;
  if (d) d->Stop(voice_);
}

bool AudioSource::isPlaying() {
  AudioDevice* d = Voice();
  return d && d->IsPlaying(voice_);
}

float AudioSource::time() {
  if (!clip_) return 0.0f;
  return static_cast<float>(static_cast<double>(timeSamples()) / clip_->frequency());
}

void AudioSource::SetTime(float seconds) {
  if (!clip_) return;
  // Truncated to a whole frame: 1.5 s at 44100 Hz is frame 66150.
  SetTimeSamples(static_cast<int64_t>(static_cast<double>(seconds) * clip_->frequency()));
}

int64_t AudioSource::timeSamples() {
  AudioDevice* d = Voice();
  return d ? d->GetSampleOffset(voice_) : 0;
}

void AudioSource::SetTimeSamples(int64_t samples) {
  if (AudioDevice* d = Voice()) d->SetSampleOffset(voice_, samples);
}

double AudioSource::heardTime() {
  AudioDevice* d = Voice();
  if (!d || !clip_) return 0.0;
  return d->GetHeardPosition(voice_) / clip_->frequency();
}

bool AudioSource::followsEngineClock() {
  AudioDevice* d = Voice();
  return !d || d->FollowsEngineClock();
}

void AudioSource::OnDestroy() {
  if (!Engine::HasInstance()) return;
  AudioSystem& system = AudioSystem::Get();
  // After a device change voice_ could be the id of another source's voice, so it is destroyed
  // only when the generations match. Voice() is avoided here, as it could make a voice just to
  // drop it.
  if (generation_ == system.generation()) system.device().DestroyVoice(voice_);
  generation_ = -1;
}

}  // namespace engine
