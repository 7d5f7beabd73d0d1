// A replay file as `--replay` reads it: refused with a reason or read within its ranges, inputs
// in order, and what is read writes back to the same replay.
#include <cmath>
#include <string>
#include <tuple>

#include "FuzzEngine.h"
#include "gameplay/ReplayData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine();
  std::string error;
  const auto replay = ReplayData::FromText(FuzzText(data, size), error);
  if (!replay) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (replay->fps <= 0 || replay->events.size() > ReplayData::kMaxEvents) __builtin_trap();
  if ((replay->random[0] | replay->random[1] | replay->random[2] | replay->random[3]) == 0) __builtin_trap();
  for (size_t i = 0; i < replay->events.size(); ++i) {
    const ReplayEvent& e = replay->events[i];
    if (!std::isfinite(e.x) || e.stillUs < 0 || e.track < 0 || e.epoch < 0) __builtin_trap();
    if (e.kind < ReplayEvent::Kind::Begin || e.kind >= ReplayEvent::Kind::Count) __builtin_trap();
    if (i > 0) {
      const ReplayEvent& b = replay->events[i - 1];
      if (std::tie(b.epoch, b.track, b.stillUs) > std::tie(e.epoch, e.track, e.stillUs)) __builtin_trap();
    }
  }
  const auto again = ReplayData::FromText(replay->ToText(), error);
  if (!again || again->ToText() != replay->ToText()) __builtin_trap();
  return 0;
}
