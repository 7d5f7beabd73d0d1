/*
 * Turns an existing chart into a playable song: ChartImport converts it and SongImport::Keep
 * writes the files, so imported and charted songs share one layout on disk.
 */
#include <cstdio>
#include <string>

#include "Commands.h"
#include "SongImport.h"
#include "content/ChartImport.h"
#include "engine/io/Log.h"

namespace content_tool {

int Import(const std::string& chart, SongImport::Options options) {
  engine::Log::SetQuiet(true);
  ChartImport importer(chart);
  SongChartJob::Result imported = importer.Run(options.songId, options.baseUrl);
  // Holds the importer's message when the import failed; otherwise Keep fills it, so the one check
  // below serves both steps.
  std::string error = imported.error;
  std::optional<SongImport::Outcome> outcome;
  if (imported.ok) {
    // Keep reads the music from this path, and here the importer supplies it.
    options.audio = importer.audio();
    options.verify = false;
    outcome = SongImport::Keep(options, imported, error);
  }
  if (!outcome) {
    std::fprintf(stderr, "temposight-content import: %s\n", error.c_str());
    return 1;
  }
  const auto& levels = outcome->chart;
  std::printf("%s: %.2f bpm, normal %zu notes, hard %zu notes\n", outcome->name.c_str(), levels.grid.Bpm(),
              levels.normal.size(), levels.hard.size());
  std::printf("  %s\n  %s\n  %s\n", outcome->normalLevel.string().c_str(), outcome->hardLevel.string().c_str(),
              outcome->songList.string().c_str());
  return 0;
}

}  // namespace content_tool
