#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace engine {

// Unpacks a zip archive (libzip) that came from outside: only plain files at the archive's top
// level whose names `wanted` accepts are written, under `dir` and nowhere else (a name with a
// folder, "..", a separator or an absolute path is skipped, never followed), and every count and
// size is bounded by what is really read, not by what the archive claims.
class ZipArchive {
 public:
  struct Limits {
    size_t maxEntries = 4096;
    uint64_t maxEntryBytes = 200ull << 20;
    uint64_t maxTotalBytes = 400ull << 20;
  };

  // True with the files written; false with `error` set, and then nothing of the archive stays
  // in `dir`.
  static bool ExtractFlat(const std::filesystem::path& archive, const std::filesystem::path& dir,
                          const std::function<bool(const std::string&)>& wanted, const Limits& limits,
                          std::string& error);
};

}  // namespace engine
