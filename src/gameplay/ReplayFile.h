#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "gameplay/ReplayData.h"

// A replay on disk: read with every damage refused, written atomically, and checked against
// the program and the level before it plays, so a replay never plays wrong.
class ReplayFile {
 public:
  static std::optional<ReplayData> Read(const std::filesystem::path& file, std::string& error);
  static bool Write(const std::filesystem::path& file, const ReplayData& replay);

  // The level file `replay` plays: where the run read it, else the catalogue's file of its level
  // in `dataDir`. Refused (nothing, with `error` set) when another version recorded it or the
  // level file's bytes are not the ones the run played.
  static std::optional<std::filesystem::path> PlayableLevel(const ReplayData& replay, const std::string& version,
                                                            const std::filesystem::path& dataDir, std::string& error);
};
