/*
 * Charts one audio file and prints the tempo, note counts and written paths.
 */
#include <cstdio>
#include <string>

#include "Commands.h"
#include "SongImport.h"
#include "engine/io/Log.h"

namespace content_tool {

int Chart(const SongImport::Options& options) {
  // Keeps the engine's log lines out of the command's output.
  engine::Log::SetQuiet(true);
  std::string error;
  const auto outcome = SongImport::Run(options, error);
  // An empty result means failure, with the reason in `error`; the outcome must not be read before
  // this check.
  if (!outcome) {
    std::fprintf(stderr, "temposight-content chart: %s\n", error.c_str());
    return 1;
  }
  const auto& chart = outcome->chart;
  std::printf("%s: %.2f bpm, normal %zu notes, hard %zu notes\n", outcome->name.c_str(), chart.grid.Bpm(),
              chart.normal.size(), chart.hard.size());
  std::printf("  %s\n  %s\n  %s\n", outcome->normalLevel.string().c_str(), outcome->hardLevel.string().c_str(),
              outcome->songList.string().c_str());
  return 0;
}

}  // namespace content_tool
