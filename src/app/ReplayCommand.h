#pragma once
#include <filesystem>
#include <string>

#include "app/DesktopGame.h"

// `temposight --replay FILE`: checks the replay against this program and the level, then plays it
// headless (printing the run's result as one JSON object) or in a window with its banner.
class ReplayCommand {
 public:
  struct Options {
    std::filesystem::path file;
    std::filesystem::path dataDir;  // where the catalogue level is looked up
    bool headless = false;
    int fps = 0;  // 0: the frame rate the run was recorded at
  };
  // Exit code: 0 played, 2 refused (damaged, another version, a changed level), 3 no window.
  static int Run(const Options& options, DesktopGame::Options window);
};
