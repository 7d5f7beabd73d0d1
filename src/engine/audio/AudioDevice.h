#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioClip;

// An output that plays voices (one per audio source). Positions are in sample frames of the
// voice's clip.
class AudioDevice {
 public:
  using VoiceId = uint32_t;

  virtual ~AudioDevice() = default;

  virtual std::string Name() const = 0;
  // True when the device's position follows the engine clock exactly (nothing is heard).
  virtual bool FollowsEngineClock() const = 0;
  // Seconds between a sample being mixed and being heard.
  virtual double OutputLatencySeconds() const = 0;

  virtual VoiceId CreateVoice() = 0;
  virtual void DestroyVoice(VoiceId voice) = 0;
  virtual void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) = 0;
  virtual void SetVolume(VoiceId voice, float volume) = 0;
  virtual void SetPitch(VoiceId voice, float pitch) = 0;
  virtual void SetLoop(VoiceId voice, bool loop) = 0;

  // Plays from the current position.
  virtual void Play(VoiceId voice) = 0;
  virtual void Pause(VoiceId voice) = 0;
  // Stops and rewinds to the start.
  virtual void Stop(VoiceId voice) = 0;
  virtual bool IsPlaying(VoiceId voice) = 0;

  // The position as the backend reports it (exact after a seek).
  virtual int64_t GetSampleOffset(VoiceId voice) = 0;
  virtual void SetSampleOffset(VoiceId voice, int64_t frames) = 0;
  // The position being heard now, smoothed so it moves steadily between backend updates.
  virtual double GetHeardPosition(VoiceId voice) = 0;

  // Once per frame.
  virtual void Update() {}
};

}  // namespace engine
