/*
 * Turns each subcommand's arguments into an options struct and passes it to the function that does
 * the work, whose result becomes the exit code. Each Run function follows the same order: set
 * defaults, bind options to variables, parse, then call the worker only if parsing succeeded. The
 * parser writes straight into the bound variables, so they must outlive the parse, and a default
 * set beforehand holds when its option is not given.
 */
#include <CLI/CLI.hpp>
#include <string>

#include "Commands.h"
#include "content/GameConfig.h"
#include "gameplay/LevelRating.h"

#ifndef TEMPOSIGHT_CONTENT_SOURCE_DIR
// Used when the build does not define the folder itself; being relative, it only works from a
// matching working directory.
#define TEMPOSIGHT_CONTENT_SOURCE_DIR "assets/content"
#endif

namespace app {
// Declared by hand here, so it must keep the same signature as its definition.
const char* GameVersion();
}

namespace content_tool {

namespace {

// Parses the arguments; on a parse error or --help, `exitCode` holds what the process returns.
bool Parse(CLI::App& cli, int argc, char** argv, int& exitCode) {
  // CLI11 reports --help as an exception too, so it also ends here with false. cli.exit prints the
  // help or the error message and returns the code, which is 0 for help and non-zero for a
  // mistake.
  try {
    cli.parse(argc, argv);
    return true;
  } catch (const CLI::ParseError& e) {
    exitCode = cli.exit(e);
    return false;
  }
}

}  // namespace

// Only the output folder is required. Either input folder may be left out, and then its field
// keeps the default of EncryptOptions; one that is given must exist, or the parse fails before
// anything is written.
int RunEncrypt(int argc, char** argv) {
  CLI::App cli{
      "Encrypts every .json below the level and game-data folders into OUT/Level/ and OUT/GameData/"};
  EncryptOptions options;
  cli.add_option("--level", options.levelDir, "Folder of plain level files")->check(CLI::ExistingDirectory);
  cli.add_option("--gamedata", options.gameDataDir, "Folder of plain game-data files")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--out", options.out, "Output folder (the data directory layout)")->required();
  int code = 0;
  return Parse(cli, argc, argv, code) ? Encrypt(options) : code;
}

int RunDecrypt(int argc, char** argv) {
  CLI::App cli{"Prints the plaintext of an encrypted data file"};
  std::string file;
  cli.add_option("FILE", file, "Encrypted data file")->required()->check(CLI::ExistingFile);
  int code = 0;
  return Parse(cli, argc, argv, code) ? Decrypt(file) : code;
}

int RunServe(int argc, char** argv) {
  CLI::App cli{"Serves a folder over HTTP, with byte ranges.", "temposight-content serve"};
  ServeOptions options;
  cli.add_option("--root", options.root, "folder to serve")->required();
  cli.add_option("--host", options.host, "address to listen on")->capture_default_str();
  // Port 0 is allowed on purpose, so the check covers the full range from 0 to 65535 and not just
  // from 1.
  cli.add_option("--port", options.port, "port (0: any free port)")->required()->check(CLI::Range(0, 65535));
  int code = 0;
  return Parse(cli, argc, argv, code) ? Serve(options) : code;
}

int RunBuild(int argc, char** argv) {
  CLI::App cli{"Build the built-in songs and data files, and the content server's pack"};
  contentbuild::BuildOptions options;
  // The folders are parsed into plain strings and moved to the options after the parse, so an
  // option added here also needs its assignment below.
  std::string sourceDir = TEMPOSIGHT_CONTENT_SOURCE_DIR;
  std::string builtinDir, serverDir, summary;
  // Must come before the parse: set afterwards, it would overwrite the value given with
  // --base-url.
  options.baseUrl = GameConfig::contentBaseUrl();
  options.appVersion = app::GameVersion();
  cli.add_option("--builtin", builtinDir, "Folder of the game's built-in resources")->required();
  cli.add_option("--server", serverDir, "Document root of the content server")->required();
  cli.add_option("--source", sourceDir, "Folder of songs.json, pathweights.json, tasks.json, names.json");
  cli.add_option("--base-url", options.baseUrl,
                 "Content server base URL the song records point at (default: the game's setting)");
  cli.add_option("--summary", summary, "Write every level's numbers to this JSON file");
  int code = 0;
  if (!Parse(cli, argc, argv, code)) return code;
  options.sourceDir = sourceDir;
  options.builtinDir = builtinDir;
  options.serverDir = serverDir;
  options.summaryFile = summary;
  return Build(options);
}

int RunChart(int argc, char** argv) {
  CLI::App cli{"Chart a normal and a hard level from an audio file (WAV, OGG, FLAC or MP3)"};
  SongImport::Options options;
  std::string audio, outDir;
  options.baseUrl = GameConfig::contentBaseUrl();
  cli.add_option("AUDIO", audio, "The audio file")->required();
  cli.add_option("--out", outDir, "Folder for the levels, the song records and the music")->required();
  cli.add_option("--name", options.name, "The song's title (default: the file's title tag, else its name)");
  // The check runs only on a value that was given, so without --bpm the default in the options
  // stays, even if it lies outside 40 to 300.
  cli.add_option("--bpm", options.bpm, "The song's tempo, when known")->check(CLI::Range(40.0, 300.0));
  cli.add_option("--id", options.songId, "Song id of the records, 1 to 999")->check(CLI::Range(1, 999));
  cli.add_option("--base-url", options.baseUrl, "Content server base URL of the records' music and cover");
  int code = 0;
  if (!Parse(cli, argc, argv, code)) return code;
  options.audio = audio;
  options.outDir = outDir;
  return Chart(options);
}

int RunImport(int argc, char** argv) {
  CLI::App cli{"Import a StepMania (.sm, .ssc) or osu!mania (.osu, .osz) chart as a normal and a hard level"};
  SongImport::Options options;
  std::string chart, outDir;
  options.baseUrl = GameConfig::contentBaseUrl();
  // Passed to Import beside the options, not in them; the same options type serves the chart
  // command, where the input goes into its audio field.
  cli.add_option("CHART", chart, "The chart file, its folder or an .osz archive")->required();
  cli.add_option("--out", outDir, "Folder for the levels, the song records and the music")->required();
  cli.add_option("--id", options.songId, "Song id of the records, 1 to 999")->check(CLI::Range(1, 999));
  cli.add_option("--base-url", options.baseUrl, "Content server base URL of the records' music and cover");
  int code = 0;
  if (!Parse(cli, argc, argv, code)) return code;
  options.outDir = outDir;
  return Import(chart, options);
}

int RunRate(int argc, char** argv) {
  CLI::App cli{"Rate a level's difficulty by letting the three autoplay players play it"};
  RateOptions options;
  // Replaces the struct's own default before the parse, so a run without --seeds uses the same
  // number as the rating code.
  options.seeds = LevelRating::kDefaultSeeds;
  cli.add_option("LEVEL", options.level, "Level file (plain JSON or the encrypted envelope)");
  cli.add_option("--record", options.record,
                 "Song record file: one record, or a list holding the level's (default: NAME-songlist.json "
                 "beside the level)");
  // Giving both a file and an id is a parse error. Giving neither gets through the parser, as none
  // of these options is required, so Rate receives both at their defaults.
  cli.add_option("--level-id", options.levelId, "A level of the catalogue instead of a file")->excludes("LEVEL");
  cli.add_option("--data-dir", options.dataDir, "Data directory whose downloaded catalogue --level-id looks in");
  cli.add_option("--path-weights", options.pathWeights, "Lane-weight file (default: the built-in one)");
  cli.add_option("--seeds", options.seeds, "Seeds each player plays")->check(CLI::Range(1, 20));
  cli.add_flag("--json", options.json, "Print the rating and every run as JSON");
  int code = 0;
  return Parse(cli, argc, argv, code) ? Rate(options) : code;
}

int RunPromo(int argc, char** argv) {
  CLI::App cli{"Build the promotion host's folder: the app list, icons, animated GIFs and banners"};
  std::string out;
  cli.add_option("--out", out, "Document root of the promotion host")->required();
  int code = 0;
  return Parse(cli, argc, argv, code) ? Promo(out) : code;
}

}  // namespace content_tool
