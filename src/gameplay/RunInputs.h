#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/PathData.h"

class NoteManager;

// The files a run is started from, read the same way by the headless and the window mode.
class RunInputs {
 public:
  // One song-list record as JSON; nothing, with `error` set, when unreadable.
  static std::optional<nlohmann::ordered_json> ReadSongRecord(const std::filesystem::path& file,
                                                              std::string& error);
  // The lane-weight sets of `file`, or of the built-in "GameData/PathWeight" when it is empty;
  // empty, with `error` set, when none is usable.
  static std::vector<PathData> ReadPathSets(const std::filesystem::path& file, std::string& error);
  // Makes the spawner read its level from `levelFile` and its lane-weight sets from `sets`, which
  // must outlive the run.
  static void FeedSpawner(NoteManager& spawner, const std::filesystem::path& levelFile,
                          const std::vector<PathData>& sets);
};
