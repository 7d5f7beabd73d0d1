/*
 * Runs the promo builder on the given output path and reports the number of apps; a standard
 * exception becomes exit code 1.
 */
#include <cstdio>
#include <exception>

#include "Commands.h"
#include "builder/PromoBuilder.h"

namespace content_tool {

int Promo(const std::string& out) {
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
