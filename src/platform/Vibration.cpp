/*
 * Turns a vibration request in milliseconds into controller rumble, or into a debug log line when
 * no engine, haptics system or device takes it.
 */
#include "platform/Vibration.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/app/Engine.h"
#include "engine/device/Haptics.h"
#include "engine/device/RumbleDevice.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "Vibration";
// Longer requests are a caller's mistake; a controller must never buzz for minutes.
constexpr long kMaxMilliseconds = 5000;
}  // namespace

void Vibration::Init() {
  if (!engine::Engine::HasInstance()) return;
  engine::Haptics& haptics = engine::Engine::Get().System<engine::Haptics>();
  if (haptics.OpenDevice()) {
    engine::Log::Info(kTag, "rumble on " + haptics.device()->Name());
  } else {
    engine::Log::Info(kTag, "no controller with rumble: vibration goes to the log");
  }
}

bool Vibration::Vibrate(long milliseconds) {
  if (milliseconds <= 0) return false;
  // The check above has ruled out zero and negatives, so the cast to unsigned cannot wrap; 8000 is
  // cut to 5000 and 200 stays 200.
  const auto ms = static_cast<uint32_t>(std::min(milliseconds, kMaxMilliseconds));
  if (engine::Engine::HasInstance()) {
    // Rumble's own result decides: a refusal falls through to the log and returns false.
    if (auto* haptics = engine::Engine::Get().FindSystem<engine::Haptics>(); haptics && haptics->Rumble(ms)) {
      return true;
    }
  }
  engine::Log::Debug(kTag, "vibrate " + std::to_string(ms) + " ms");
  return false;
}
