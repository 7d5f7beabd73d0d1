/*
 * Takes the output folder from the command line, has PromoBuilder fill it and reports the number
 * of apps on stderr; an exception from the build becomes a message there and exit code 1.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>

#include "Commands.h"
#include "builder/PromoBuilder.h"

namespace content_tool {

int RunPromo(int argc, char** argv) {
  CLI::App cli{"Build the promotion host's folder: the app list, icons, animated GIFs and banners"};
  std::string out;
  cli.add_option("--out", out, "Document root of the promotion host")->required();
  CLI11_PARSE(cli, argc, argv);
  try {
    const int apps = contentbuild::PromoBuilder::Build(out);
    std::fprintf(stderr, "temposight-content promo: %d apps\n", apps);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "temposight-content promo: %s\n", e.what());
    return 1;
  }
}

}  // namespace content_tool
