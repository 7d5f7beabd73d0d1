#pragma once
#include <memory>

#include "engine/app/EngineSystem.h"
#include "engine/audio/AudioDevice.h"

namespace engine {

// Owns the audio output of the engine. Starts on the silent device, which follows the stepped
// engine clock; a runner that plays in real time calls OpenOutput().
class AudioSystem : public EngineSystem {
 public:
  AudioSystem();
  ~AudioSystem() override;

  static AudioSystem& Get();

  AudioDevice& device() { return *device_; }
  // Bumped whenever the device is replaced, so sources know to make new voices.
  int generation() const { return generation_; }

  // Tries OpenAL output; keeps (or returns to) the silent device when none opens, and says so
  // once in the log. Returns whether real output is open.
  bool OpenOutput();
  void UseSilentDevice();
  void UseDevice(std::unique_ptr<AudioDevice> device);

  void OnEndOfFrame() override;

 private:
  std::unique_ptr<AudioDevice> device_;
  int generation_ = 0;
};

}  // namespace engine
