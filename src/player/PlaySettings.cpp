#include "player/PlaySettings.h"

#include <algorithm>
#include <utility>

#include "engine/app/Engine.h"
#include "engine/audio/AudioSystem.h"
#include "engine/io/KeyValueStore.h"

namespace {
constexpr const char* kVisualOffsetKey = "PlayerVisualOffset";
constexpr const char* kReducedFlashesKey = "PlayerReducedFlashes";
constexpr const char* kAudioOffsetPrefix = "PlayerAudioOffset:";
// Device names come from the audio backend; a runaway one must not make an unbounded key.
constexpr size_t kMaxDeviceNameLength = 128;

engine::KeyValueStore& Store() { return engine::KeyValueStore::Get(); }

// Belongs to the running engine, so a test's fresh engine starts without an override.
struct OverrideState : engine::EngineSystem {
  std::optional<PlaySettings::Values> values;
};
OverrideState& State() { return engine::Engine::Get().System<OverrideState>(); }
}  // namespace

int PlaySettings::ClampOffset(int ms) { return std::clamp(ms, kMinOffsetMs, kMaxOffsetMs); }

std::string PlaySettings::DeviceName() {
  std::string name = engine::AudioSystem::Get().device().Name();
  if (name.size() > kMaxDeviceNameLength) name.resize(kMaxDeviceNameLength);
  return name;
}

std::string PlaySettings::AudioOffsetKey() { return kAudioOffsetPrefix + DeviceName(); }

PlaySettings::Values PlaySettings::Current() {
  if (State().values) return *State().values;
  Values v;
  v.audioOffsetMs = ClampOffset(Store().GetInt(AudioOffsetKey(), 0));
  v.visualOffsetMs = ClampOffset(Store().GetInt(kVisualOffsetKey, 0));
  v.reducedFlashes = Store().GetInt(kReducedFlashesKey, 0) == 1;
  return v;
}

float PlaySettings::FlashScale() { return ReducedFlashes() ? kReducedFlashScale : 1.0f; }

// While an override is in effect a change applies to it and leaves the profile alone.
void PlaySettings::SetAudioOffsetMs(int ms) {
  if (auto& o = State().values) {
    o->audioOffsetMs = ClampOffset(ms);
  } else {
    Store().SetInt(AudioOffsetKey(), ClampOffset(ms));
  }
}

void PlaySettings::SetVisualOffsetMs(int ms) {
  if (auto& o = State().values) {
    o->visualOffsetMs = ClampOffset(ms);
  } else {
    Store().SetInt(kVisualOffsetKey, ClampOffset(ms));
  }
}

void PlaySettings::SetReducedFlashes(bool on) {
  if (auto& o = State().values) {
    o->reducedFlashes = on;
  } else {
    Store().SetInt(kReducedFlashesKey, on ? 1 : 0);
  }
}

void PlaySettings::Override(std::optional<Values> values) { State().values = std::move(values); }
