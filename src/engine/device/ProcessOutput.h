#pragma once
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// Runs another program from an argument vector, never through a shell, and collects what it
// writes to standard output; its standard input and error are /dev/null. Blocks the calling
// thread until the child ends, so it belongs on a worker thread.
class ProcessOutput {
 public:
  struct Result {
    bool started = false;
    bool killed = false;  // stopped: cancelled, out of time, or more output than allowed
    int exitCode = -1;    // -1 when it did not exit normally
    std::string out;
  };

  // argv[0] is a path (not looked up). The child is killed once `timeoutSeconds` have passed, when
  // `cancel` turns true, or when its output passes `maxBytes`.
  static Result Run(const std::vector<std::string>& argv, double timeoutSeconds,
                    const std::atomic<bool>* cancel = nullptr, size_t maxBytes = size_t{1} << 20);
  // The running program's own file; empty when the system does not say.
  static std::filesystem::path SelfExecutable();
};

}  // namespace engine
