#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "content/ForeignChart.h"

// Reads StepMania's chart files (.sm, and .ssc with its per-chart timing) into a `ForeignChart`:
// the four-panel "dance-single" charts only, each note timed by the chart's offset, tempo changes,
// stops and delays. Outside data: every count is bounded and nothing in the text can make it loop
// beyond the text's length.
class StepManiaReader {
 public:
  // Charts and timing entries beyond these are a chart over the content limits.
  static constexpr size_t kMaxCharts = 64;
  static constexpr size_t kMaxTimingEntries = 10000;
  static constexpr size_t kMaxNotes = 20000;

  // Nothing, with `error` set to the reason (without the file's name), when the text cannot map.
  static std::optional<ForeignChart> Read(std::string_view text, std::string& error);
};
