#pragma once
#include <memory>
#include <unordered_map>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/PlaybackSmoother.h"

namespace engine {

// Output through OpenAL Soft. One AL source per voice, one AL buffer per clip (shared by the
// voices that play it). OpenAL's offset moves once per mixer period; GetHeardPosition smooths it
// and takes away the output latency.
class OpenALAudioDevice : public AudioDevice {
 public:
  // Null when no output device opens.
  static std::unique_ptr<OpenALAudioDevice> Open();
  ~OpenALAudioDevice() override;

  std::string Name() const override;
  bool FollowsEngineClock() const override { return false; }
  double OutputLatencySeconds() const override;
  double periodSeconds() const { return periodSeconds_; }
  int outputFrequency() const { return outputFrequency_; }

  VoiceId CreateVoice() override;
  void DestroyVoice(VoiceId voice) override;
  void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) override;
  void SetVolume(VoiceId voice, float volume) override;
  void SetPitch(VoiceId voice, float pitch) override;
  void SetLoop(VoiceId voice, bool loop) override;
  void Play(VoiceId voice) override;
  void Pause(VoiceId voice) override;
  void Stop(VoiceId voice) override;
  bool IsPlaying(VoiceId voice) override;
  int64_t GetSampleOffset(VoiceId voice) override;
  void SetSampleOffset(VoiceId voice, int64_t frames) override;
  double GetHeardPosition(VoiceId voice) override;
  void Update() override;

  // The offset with its fraction and the latency OpenAL reports with it, read together.
  struct OffsetReading {
    double frames = 0.0;
    double latencySeconds = 0.0;
  };
  OffsetReading ReadOffset(VoiceId voice);
  // The AL source behind a voice, for measurements that read it from another thread.
  unsigned SourceOf(VoiceId voice);

 private:
  struct Voice {
    unsigned source = 0;
    std::shared_ptr<const AudioClip> clip;
    float pitch = 1.0f;
    PlaybackSmoother smoother;
    double startFrames = 0.0;  // where play began: nothing before it is heard
    bool heardStart = false;
  };
  struct Buffer {
    unsigned buffer = 0;
    std::weak_ptr<const AudioClip> clip;
  };
  OpenALAudioDevice() = default;
  Voice* Find(VoiceId voice);
  unsigned BufferFor(const std::shared_ptr<const AudioClip>& clip);
  void Restart(Voice& v, double frames);
  static double SteadyNow();

  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  double periodSeconds_ = 0.0;
  int outputFrequency_ = 0;
  bool floatFormats_ = false;
  std::unordered_map<VoiceId, Voice> voices_;
  std::unordered_map<uint64_t, Buffer> buffers_;
  VoiceId next_ = 1;
};

}  // namespace engine
