#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/PathData.h"
#include "content/SongData.h"

namespace engine {
class AudioClip;
class SceneManager;
}  // namespace engine

// The set-up of a run started from files (the --level-id and --level-file shortcuts), the same
// whichever host runs it: the inputs read and checked, the profile prepared, the game scene
// opened, the spawner fed and the run-start message posted.
class RunSetup {
 public:
  struct Inputs {
    nlohmann::ordered_json record;
    std::vector<PathData> sets;  // the spawner reads them for the whole run
    std::filesystem::path levelFile;
  };

  // Nothing, with `error` set, when the record, the lane weights or the level file are unusable.
  static std::optional<Inputs> Read(const std::filesystem::path& levelFile, const std::filesystem::path& songRecord,
                                    const std::filesystem::path& pathWeights, std::string& error);
  // The same with the song record given as JSON.
  static std::optional<Inputs> Read(const std::filesystem::path& levelFile, nlohmann::ordered_json record,
                                    const std::filesystem::path& pathWeights, std::string& error);
  // The level of the record (it reads the stored best score, so the engine must run).
  static SongDataPtr MakeSong(const nlohmann::ordered_json& record, std::string& error);
  // A new profile plays as a returning player unless `firstPlay` asks for the first-play rules.
  static void PrepareProfile(bool firstPlay);
  static void OpenGameScene(engine::SceneManager& scenes);
  // Silence as long as the level and five seconds more, at a low rate.
  static std::shared_ptr<engine::AudioClip> SilenceFor(const SongData& song);
  // Feeds the spawner the level and lane weights of `inputs` and posts the run's start; false,
  // with `error` set, when the level cannot be played.
  static bool Start(const Inputs& inputs, const SongDataPtr& song, std::shared_ptr<engine::AudioClip> clip, int look,
                    std::string& error);
};
