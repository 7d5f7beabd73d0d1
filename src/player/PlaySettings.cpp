/*
 * Reads and writes the judging and display settings, either in the profile's key-value store or in
 * an override held by the running engine. Current picks the source: an override replaces all three
 * values together, otherwise each is read from the store and offsets are clamped again. The
 * setters follow the same choice, so a change lands where the next read looks. Note flight stays
 * outside the override and goes to the store directly.
 */
#include "player/PlaySettings.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "engine/app/Engine.h"
#include "engine/audio/AudioSystem.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kVisualOffsetKey = "PlayerVisualOffset";
constexpr const char* kReducedFlashesKey = "PlayerReducedFlashes";
constexpr const char* kAudioOffsetPrefix = "PlayerAudioOffset:";
constexpr const char* kNoteFlightKey = "PlayerNoteFlightMs";
constexpr const char* kTag = "PlaySettings";
// Device names come from the audio backend; a runaway one must not make an unbounded key.
constexpr size_t kMaxDeviceNameLength = 128;

engine::KeyValueStore& Store() { return engine::KeyValueStore::Get(); }

// Belongs to the running engine, so a test's fresh engine starts without an override.
struct OverrideState : engine::EngineSystem {
  std::optional<PlaySettings::Values> values;
  bool silentOutputHeard = false;
};
OverrideState& State() { return engine::Engine::Get().System<OverrideState>(); }
}  // namespace

int PlaySettings::ClampOffset(int ms) { return std::clamp(ms, kMinOffsetMs, kMaxOffsetMs); }

std::string PlaySettings::DeviceName() {
  std::string name = engine::AudioSystem::Get().device().Name();
  // Names that share their first 128 bytes end up sharing one stored offset.
  if (name.size() > kMaxDeviceNameLength) name.resize(kMaxDeviceNameLength);
  return name;
}

std::optional<int> PlaySettings::ParseOffsetMs(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(" \t");
  std::string_view digits(text.data() + first, last - first + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // from_chars accepts a minus but no plus, so the plus is stripped by hand. That would let "++5"
  // and "+-5" through, and a lone "+" would leave nothing to read; all three are refused here.
  if (digits.empty() || digits.front() == '+' || (text[first] == '+' && digits.front() == '-')) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Comes before the range check: from_chars consumes all the digits of an oversized number, so
  // one passes on to be clamped, while "12ms" stops early and is refused.
  if (end != digits.data() + digits.size()) return std::nullopt;
  // A number too long for the type is still a number: held to the range like any other.
  if (error == std::errc::result_out_of_range) return digits.front() == '-' ? kMinOffsetMs : kMaxOffsetMs;
  if (error != std::errc()) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(value, kMinOffsetMs, kMaxOffsetMs));
}

bool PlaySettings::HasSoundOutput() {
  // A device that follows the engine clock is the silent one, which counts as heard only through
  // the flag.
  return !engine::AudioSystem::Get().device().FollowsEngineClock() || State().silentOutputHeard;
}

void PlaySettings::SetSilentOutputHeard(bool heard) { State().silentOutputHeard = heard; }

std::string PlaySettings::AudioOffsetKey() { return kAudioOffsetPrefix + DeviceName(); }

PlaySettings::Values PlaySettings::Current() {
  if (State().values) return *State().values;
  Values v;
  // Clamped on reading as well, so an out-of-range number in the store cannot reach the judgement.
  v.audioOffsetMs = ClampOffset(Store().GetInt(AudioOffsetKey(), 0));
  v.visualOffsetMs = ClampOffset(Store().GetInt(kVisualOffsetKey, 0));
  v.reducedFlashes = Store().GetInt(kReducedFlashesKey, 0) == 1;
  return v;
}

float PlaySettings::FlashScale() { return ReducedFlashes() ? kReducedFlashScale : 1.0f; }

// While an override is in effect a change applies to it and leaves the profile alone.
void PlaySettings::SetAudioOffsetMs(int ms) {
  // Bound by reference, so the assignment changes the override itself and not a copy.
  if (auto& o = State().values) {
    o->audioOffsetMs = ClampOffset(ms);
  } else {
    // The key is built from the device in use at this moment; after a switch of output the same
    // call writes another entry.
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

namespace {
bool IsNoteFlightStep(int ms) {
  return std::find(PlaySettings::kNoteFlightSteps.begin(), PlaySettings::kNoteFlightSteps.end(), ms) !=
         PlaySettings::kNoteFlightSteps.end();
}
}  // namespace

int PlaySettings::NoteFlightMs() {
  // Tells a profile that never chose a step from one holding a bad value, so only the latter is
  // logged.
  if (!Store().HasKey(kNoteFlightKey)) return kDefaultNoteFlightMs;
  const int stored = Store().GetInt(kNoteFlightKey, kDefaultNoteFlightMs);
  if (IsNoteFlightStep(stored)) return stored;
  engine::Log::Warnf(kTag, "stored note flight {} ms is not one of the steps; using {} ms", stored, kDefaultNoteFlightMs);
  return kDefaultNoteFlightMs;
}

bool PlaySettings::SetNoteFlightMs(int ms) {
  if (!IsNoteFlightStep(ms)) return false;
  Store().SetInt(kNoteFlightKey, ms);
  return true;
}

int PlaySettings::NextNoteFlightMs(int ms) {
  // Relies on the steps being in ascending order. 1500 gives 1750, a value between steps such as
  // 1100 gives 1250, and 3000 finds nothing above it and wraps to 750.
  const auto* next = std::upper_bound(kNoteFlightSteps.begin(), kNoteFlightSteps.end(), ms);
  return next == kNoteFlightSteps.end() ? kNoteFlightSteps.front() : *next;
}

void PlaySettings::Override(std::optional<Values> values) { State().values = std::move(values); }
