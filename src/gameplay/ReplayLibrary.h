#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "gameplay/ReplayData.h"

// The replays kept in the data directory ("replays/run-NNNNNN.replay"): the last runs, and the
// best-scoring run of every level; the rest is removed each time a run is added.
class ReplayLibrary {
 public:
  static constexpr size_t kKeptRuns = 20;

  static std::filesystem::path Folder(const std::filesystem::path& dataDir);
  // Stores `replay` as the newest run and prunes; the file written, or nothing on failure.
  static std::optional<std::filesystem::path> Add(const std::filesystem::path& dataDir, const ReplayData& replay);
  // The stored runs, oldest first.
  static std::vector<std::filesystem::path> Runs(const std::filesystem::path& dataDir);
  static void Prune(const std::filesystem::path& dataDir);
};
