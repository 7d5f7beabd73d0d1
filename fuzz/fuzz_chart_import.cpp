// A chart file of another game, read as StepMania's and as osu!mania's and mapped to levels: the
// readers never crash or run away, and every level they make keeps to ContentLimits.
#include <string>

#include "FuzzEngine.h"
#include "content/ContentLimits.h"
#include "content/ForeignChart.h"
#include "content/OsuManiaReader.h"
#include "content/StepManiaReader.h"

namespace {

void CheckLevels(const std::optional<ForeignChart>& chart, size_t maxNotes) {
  if (!chart) return;
  for (const auto& difficulty : chart->difficulties) {
    if (difficulty.notes.size() > maxNotes) __builtin_trap();
    const auto level = ForeignChart::ToLevel(difficulty.notes);
    int last = -1;
    for (const ChartedNote& n : level) {
      if (n.time < 0 || n.time < last) __builtin_trap();
      if (n.lane < 1 || n.lane > ContentLimits::kLanes) __builtin_trap();
      if (n.length < 0 || n.length > ContentLimits::kMaxHits) __builtin_trap();
      if (n.hitInterval < 0 || n.hitInterval > ContentLimits::kMaxHitInterval) __builtin_trap();
      last = n.time;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine();
  const std::string text = FuzzText(data, size);
  std::string error;
  CheckLevels(StepManiaReader::Read(text, error), StepManiaReader::kMaxNotes);
  CheckLevels(OsuManiaReader::Read(text, error), OsuManiaReader::kMaxNotes);
  return 0;
}
