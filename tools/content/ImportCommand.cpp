#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "Commands.h"
#include "SongImport.h"
#include "content/ChartImport.h"
#include "content/GameConfig.h"
#include "engine/io/Log.h"

namespace content_tool {

int RunImport(int argc, char** argv) {
  CLI::App cli{"Import a StepMania (.sm, .ssc) or osu!mania (.osu, .osz) chart as a normal and a hard level"};
  SongImport::Options options;
  std::string chart, outDir;
  options.baseUrl = GameConfig::contentBaseUrl();
  cli.add_option("CHART", chart, "The chart file, its folder or an .osz archive")->required();
  cli.add_option("--out", outDir, "Folder for the levels, the song records and the music")->required();
  cli.add_option("--id", options.songId, "Song id of the records, 1 to 999")->check(CLI::Range(1, 999));
  cli.add_option("--base-url", options.baseUrl, "Content server base URL of the records' music and cover");
  CLI11_PARSE(cli, argc, argv);
  engine::Log::SetQuiet(true);
  ChartImport importer(chart);
  SongChartJob::Result imported = importer.Run(options.songId, options.baseUrl);
  std::string error = imported.error;
  std::optional<SongImport::Outcome> outcome;
  if (imported.ok) {
    options.audio = importer.audio();
    options.outDir = outDir;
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
