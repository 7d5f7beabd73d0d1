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

  // The level file `replay` plays: where the run read it when that is in the data folder or beside
  // `replayFile`, else the file of that name beside `replayFile`, else the catalogue's file of its
  // level in `dataDir` (empty: the default data folder for where files may lie, the built-in list
  // for the catalogue). Refused (nothing, with `error` set) when another version recorded it, the
  // level file's bytes are not the ones the run played, or it is no regular file of a level's size.
  static std::optional<std::filesystem::path> PlayableLevel(const ReplayData& replay, const std::string& version,
                                                            const std::filesystem::path& dataDir,
                                                            const std::filesystem::path& replayFile,
                                                            std::string& error);
  // The lane-weight file `replay` names, found the same way (no catalogue); an empty path for the
  // built-in weights. The file is read, bounded, when the run is set up.
  static std::optional<std::filesystem::path> PlayableLaneWeights(const ReplayData& replay,
                                                                  const std::filesystem::path& dataDir,
                                                                  const std::filesystem::path& replayFile,
                                                                  std::string& error);
};
