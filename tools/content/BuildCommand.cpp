#include <cstdio>

#include "Commands.h"

namespace content_tool {
// Replaced by the real command as it is built.
int RunBuild(int, char**) {
  std::fputs("temposight-content: this command is not available yet\n", stderr);
  return 2;
}
}  // namespace content_tool
