/*
 * Turns the arguments of the chart subcommand into SongImport options, runs the import and prints
 * the tempo, the note counts and the paths of the levels and the song list. A usage error ends in
 * the parse macro with CLI11's exit code, a refused song gives 1 with the reason on stderr, and
 * success gives 0.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "Commands.h"
#include "SongImport.h"
#include "content/GameConfig.h"
#include "engine/io/Log.h"

namespace content_tool {

int RunChart(int argc, char** argv) {
  CLI::App cli{"Chart a normal and a hard level from an audio file (WAV, OGG, FLAC or MP3)"};
  SongImport::Options options;
  std::string audio, outDir;
  // Set before parsing, so the configured address stands unless --base-url overwrites it.
  options.baseUrl = GameConfig::contentBaseUrl();
  cli.add_option("AUDIO", audio, "The audio file")->required();
  cli.add_option("--out", outDir, "Folder for the levels, the song records and the music")->required();
  cli.add_option("--name", options.name, "The song's title (default: the file's title tag, else its name)");
  // The range check applies only to a given value: without the option bpm stays 0, which
  // SongImport takes as an unknown tempo.
  cli.add_option("--bpm", options.bpm, "The song's tempo, when known")->check(CLI::Range(40.0, 300.0));
  cli.add_option("--id", options.songId, "Song id of the records, 1 to 999")->check(CLI::Range(1, 999));
  cli.add_option("--base-url", options.baseUrl, "Content server base URL of the records' music and cover");
  CLI11_PARSE(cli, argc, argv);
  options.audio = audio;
  options.outDir = outDir;
  engine::Log::SetQuiet(true);
  std::string error;
  const auto outcome = SongImport::Run(options, error);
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
