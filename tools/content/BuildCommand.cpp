/*
 * Runs the content build from the command line: defaults are set, the flags override them, and the
 * finished options go to ContentBuilder. The summary and any error go to stderr, and the exit code
 * tells the caller whether the build succeeded.
 */
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <exception>

#include "Commands.h"
#include "builder/ContentBuilder.h"
#include "content/GameConfig.h"

#ifndef TEMPOSIGHT_CONTENT_SOURCE_DIR
// Used when the build defines no folder; being relative, it depends on the working directory.
#define TEMPOSIGHT_CONTENT_SOURCE_DIR "assets/content"
#endif

namespace app {
const char* GameVersion();
}

namespace content_tool {

int RunBuild(int argc, char** argv) {
  CLI::App cli{"Build the built-in songs and data files, and the content server's pack"};
  contentbuild::BuildOptions options;
  std::string sourceDir = TEMPOSIGHT_CONTENT_SOURCE_DIR;
  std::string builtinDir, serverDir, summary;
  // Set before the options are bound, so that a flag replaces the default and leaving it out keeps
  // it.
  options.baseUrl = GameConfig::contentBaseUrl();
  options.appVersion = app::GameVersion();
  cli.add_option("--builtin", builtinDir, "Folder of the game's built-in resources")->required();
  cli.add_option("--server", serverDir, "Document root of the content server")->required();
  cli.add_option("--source", sourceDir, "Folder of songs.json, pathweights.json, tasks.json, names.json");
  cli.add_option("--base-url", options.baseUrl,
                 "Content server base URL the song records point at (default: the game's setting)");
  cli.add_option("--summary", summary, "Write every level's numbers to this JSON file");
  // Returns from this function on a bad or missing flag and on --help, with the library's exit
  // code, so nothing below runs then.
  CLI11_PARSE(cli, argc, argv);
  options.sourceDir = sourceDir;
  options.builtinDir = builtinDir;
  options.serverDir = serverDir;
  options.summaryFile = summary;
  while (!options.baseUrl.empty() && options.baseUrl.back() == '/') options.baseUrl.pop_back();
  // Any standard exception from the build becomes a one-line message and exit code 1.
  try {
    const auto start = std::chrono::steady_clock::now();
    const auto report = contentbuild::ContentBuilder::Build(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "temposight-content build: %d songs, %zu levels, %d avatars in %.1f s\n",
                 report.songs, report.levels.size(), report.avatars, seconds);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "temposight-content build: %s\n", e.what());
    return 1;
  }
}

}  // namespace content_tool
