#pragma once
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace engine {

// The silent device: nothing is heard, and a playing voice advances exactly with the engine's
// unscaled clock (times its pitch), so headless runs are repeatable.
class NullAudioDevice : public AudioDevice {
 public:
  std::string Name() const override { return "silent"; }
  bool FollowsEngineClock() const override { return true; }
  double OutputLatencySeconds() const override { return 0.0; }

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

  // Every start of a voice, in order: which clip and when (engine unscaled time). Lets a
  // headless test see which sounds a scene made.
  struct PlayRecord {
    VoiceId voice;
    std::string clip;
    double time;
    float volume = 1.0f;  // the voice's volume when it started
  };
  const std::vector<PlayRecord>& playLog() const { return playLog_; }
  void ClearPlayLog() { playLog_.clear(); }
  // The volume a voice plays at now (what a real output would mix it at); 0 for no such voice.
  float VolumeOf(VoiceId voice) const;

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    float pitch = 1.0f;
    float volume = 1.0f;
    bool loop = false;
    bool playing = false;
    double anchorFrames = 0.0;  // position at anchorTime
    double anchorTime = 0.0;    // engine unscaled time
  };
  static double Now();
  Voice* Find(VoiceId voice);
  // Brings the anchor to now, ending or wrapping the voice at the clip's end.
  void Advance(Voice& v);

  std::unordered_map<VoiceId, Voice> voices_;
  std::vector<PlayRecord> playLog_;
  VoiceId next_ = 1;
};

}  // namespace engine
