/*
 * Picks a command by the first argument and hands the remaining arguments to its Run function,
 * whose return value becomes the exit status.
 */
#include <cstdio>
#include <cstring>

#include "Commands.h"

namespace {
// Written to stderr even when help was asked for, so standard output stays empty.
void PrintUsage() {
  std::fputs(
      "usage: temposight-content <command> [options]\n"
      "  encrypt --level DIR --gamedata DIR --out P   encrypt every .json below the folders\n"
      "  decrypt FILE                                  print a file's plaintext\n"
      "  serve --root DIR [--host H] --port N          serve a folder over HTTP\n"
      "  build --builtin DIR --server DIR              build the built-in content and the pack\n"
      "  chart AUDIO --out DIR [--name TEXT] [--bpm N]  chart a normal and a hard level from audio\n"
      "  import CHART --out DIR                        a StepMania or osu!mania chart as a song\n"
      "  rate LEVEL | --level-id N                     rate a level with the autoplay players\n"
      "  promo --out DIR                               build the promotion host's folder\n"
      "Run a command with --help for its options.\n",
      stderr);
}
}  // namespace

int main(int argc, char** argv) {
  // The count is tested first because argv[1] is null when no argument was given.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    PrintUsage();
    // Asking for help succeeds with 0; a missing command is a usage error, 2.
    return argc < 2 ? 2 : 0;
  }
  // For "rate --level-id 7" argc is 4, and RunRate gets 3 arguments starting with "rate".
  const char* command = argv[1];
  // The subcommand sees itself as argv[0].
  if (!std::strcmp(command, "encrypt")) return content_tool::RunEncrypt(argc - 1, argv + 1);
  if (!std::strcmp(command, "decrypt")) return content_tool::RunDecrypt(argc - 1, argv + 1);
  if (!std::strcmp(command, "serve")) return content_tool::RunServe(argc - 1, argv + 1);
  if (!std::strcmp(command, "build")) return content_tool::RunBuild(argc - 1, argv + 1);
  if (!std::strcmp(command, "chart")) return content_tool::RunChart(argc - 1, argv + 1);
  if (!std::strcmp(command, "import")) return content_tool::RunImport(argc - 1, argv + 1);
  if (!std::strcmp(command, "rate")) return content_tool::RunRate(argc - 1, argv + 1);
  if (!std::strcmp(command, "promo")) return content_tool::RunPromo(argc - 1, argv + 1);
  // Names match exactly, including case. A new command needs its own test above and a line in
  // PrintUsage.
  std::fprintf(stderr, "temposight-content: unknown command '%s'\n", command);
  PrintUsage();
  return 2;
}
