/*
 * Runs the content build, reports totals and time on stderr, and turns an exception into exit code
 * 1.
 */
#include <chrono>
#include <cstdio>
#include <exception>

#include "Commands.h"
#include "builder/ContentBuilder.h"

namespace content_tool {

int Build(contentbuild::BuildOptions options) {
  while (!options.baseUrl.empty() && options.baseUrl.back() == '/') options.baseUrl.pop_back();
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
