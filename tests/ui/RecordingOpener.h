#pragma once
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/device/UrlOpener.h"

// A URL opener that appends each URL it is given, one a line, to a file; put back on destruction.
class RecordingOpener {
 public:
  explicit RecordingOpener(const std::filesystem::path& dir) : record_(dir / "opened.txt") {
    const auto script = dir / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << record_.string() << "\"\n";
    ::chmod(script.c_str(), 0700);
    engine::UrlOpener::SetOpener(script.string());
  }
  ~RecordingOpener() { engine::UrlOpener::SetOpener(""); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The opener runs as a process of its own: waits (about 5 s at most) for `n` lines, then a
  // moment longer so that a line too many would show.
  std::vector<std::string> WaitForLines(size_t n) const {
    for (int i = 0; i < 500 && Lines().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return Lines();
  }

 private:
  std::filesystem::path record_;
};
