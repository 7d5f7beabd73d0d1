#pragma once
#include <cstdint>
#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Component.h"

namespace engine {

class AudioClip;

// Plays one clip at a time on the engine's audio device. Settings made before a voice exists
// are kept and applied when it is made.
class AudioSource : public Component {
 public:
  AudioSource() = default;
  AudioSource(const AudioSource& other);
  ~AudioSource() override;
  std::unique_ptr<Component> Clone() const override;

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  // Changing the clip stops the source.
  void SetClip(std::shared_ptr<AudioClip> clip);

  float volume() const { return volume_; }
  void SetVolume(float volume);
  float pitch() const { return pitch_; }
  void SetPitch(float pitch);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);

  // From the start when stopped or already playing, from where it stands when paused.
  void Play();
  void Pause();
  void UnPause();
  void Stop();
  bool isPlaying();
  bool isPaused() const { return paused_; }

  // The position as the device reports it; exact right after a set.
  float time();
  void SetTime(float seconds);
  int64_t timeSamples();
  void SetTimeSamples(int64_t samples);
  // What the listener hears now, in seconds of the clip: smoothed between mixer updates and
  // behind the mixed position by the output latency. Equals time() on the silent device.
  double heardTime();
  // Whether this source's position runs on the engine clock (the silent device).
  bool followsEngineClock();

  void OnDestroy() override;
  // This source's voice on the current device (made on demand).
  AudioDevice::VoiceId voiceId() {
    Voice();
    return voice_;
  }

 private:
  AudioDevice* Voice();  // the device, with this source's voice made and current
  AudioDevice::VoiceId voice_ = 0;
  int generation_ = -1;

  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  bool paused_ = false;
};

}  // namespace engine
