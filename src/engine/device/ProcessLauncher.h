#pragma once
#include <string>
#include <vector>

namespace engine {

// Starts another program from an argument vector, never through a shell: no argument is ever
// parsed for quotes, separators or substitutions.
class ProcessLauncher {
 public:
  // argv[0] is looked up on PATH. The child is reaped in the background; true when it started.
  static bool Start(const std::vector<std::string>& argv);
};

}  // namespace engine
