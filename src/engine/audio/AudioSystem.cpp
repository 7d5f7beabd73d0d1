/*
 * Holds the output device and swaps it through UseDevice(), which also bumps the generation that
 * sources compare to learn that their voices are gone. A silent device is there from construction
 * and a null replacement is ignored, so device() has something to return.
 */
#include "engine/audio/AudioSystem.h"

#include <atomic>

#include "engine/app/Engine.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/audio/OpenALAudioDevice.h"
#include "engine/io/Log.h"

namespace engine {

namespace {
std::atomic<bool> g_fallbackLogged{false};
}

AudioSystem::AudioSystem() : device_(std::make_unique<NullAudioDevice>()) {}
AudioSystem::~AudioSystem() = default;

AudioSystem& AudioSystem::Get() { return Engine::Get().System<AudioSystem>(); }

bool AudioSystem::OpenOutput() {
  if (auto openal = OpenALAudioDevice::Open()) {
    UseDevice(std::move(openal));
    return true;
  }
  // exchange() returns the old value, so only the first failure in the process logs.
  if (!g_fallbackLogged.exchange(true)) {
    Log::Warn("Audio", "no audio output device opens; the game runs on the silent device");
  }
  // A silent device already in place is kept, so its voices and generation survive.
  if (!device_->FollowsEngineClock()) UseSilentDevice();
  return false;
}

void AudioSystem::UseSilentDevice() { UseDevice(std::make_unique<NullAudioDevice>()); }

void AudioSystem::UseDevice(std::unique_ptr<AudioDevice> device) {
  if (!device) return;
  device_ = std::move(device);
  ++generation_;
}

void AudioSystem::OnEndOfFrame() { device_->Update(); }

}  // namespace engine
