#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class ReplayData;

// One whole level played headless by the autoplay player, from files: the level, the song
// record and the lane-weight sets. The result is what the game knows when the run ends.
class HeadlessRun {
 public:
  struct Options {
    std::filesystem::path levelFile;
    std::filesystem::path songRecord;
    std::filesystem::path pathWeights;  // empty: the built-in "GameData/PathWeight"
    int fps = 60;
    uint64_t seed = 1;
    std::string player = "perfect";
    int maxLoops = 3;
    std::filesystem::path dataDir;  // empty: a fresh temporary profile, removed afterwards
    bool firstPlay = false;
    // Set: the run plays this recording instead of the autoplay player (`player` only names it).
    const ReplayData* replay = nullptr;
    // Set: receives the recording of the run, with its result.
    ReplayData* recordInto = nullptr;
    std::string version;  // the program version a recording carries
  };

  // The result as one JSON object, or nothing with `error` set when the inputs cannot be used.
  static std::optional<nlohmann::ordered_json> Play(const Options& options, std::string& error);
};
