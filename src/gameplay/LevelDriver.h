#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "gameplay/AutoplayPlayer.h"
#include "gameplay/RunSetup.h"

namespace engine {
class AudioClip;
class Engine;
class SceneManager;
}  // namespace engine
class ReplayData;
class RunRecorder;

// One level from files (the --level-file and --level-id shortcuts, replays, ratings), set up and
// watched the same way whichever host steps its frames: the headless host here (a stepped clock as
// fast as the CPU allows, the result when the run ends) or the window of app/DesktopGame (the wall
// clock, the game's own panels). The host makes the engine and decides what panels do; the flow
// of the level is this class's.
class LevelDriver {
 public:
  struct Options {
    std::filesystem::path levelFile;
    std::filesystem::path songRecord;
    std::filesystem::path pathWeights;  // empty: the built-in "GameData/PathWeight"
    int fps = 60;
    uint64_t seed = 1;
    std::string player = "perfect";
    // The autoplay player plays (unless a replay does); off, a person plays in the window.
    bool autoplay = true;
    int maxLoops = 3;
    std::filesystem::path dataDir;  // headless and empty: a fresh temporary profile, removed afterwards
    bool firstPlay = false;
    // Set: the run plays this recording instead of the autoplay player (`player` only names it).
    const ReplayData* replay = nullptr;
    // Set: receives the recording of the run, with its result (headless).
    ReplayData* recordInto = nullptr;
    std::string version;  // the program version a recording carries
    // Set: called once the headless run's engine exists, before the level opens (a test draws the
    // run for real); what it returns is kept until that engine ends.
    std::function<std::shared_ptr<void>(engine::Engine&)> attach;
  };

  // The inputs read and checked, before any engine runs; nothing, with `error` set, when they
  // cannot be used.
  static std::optional<LevelDriver> Read(const Options& options, std::string& error);

  // In a running engine: the level record made a level, the profile prepared, the tape told what
  // to record or replay, then (after `beforeScene`) the game scene opened with the run's recorder
  // and, playing by itself, its player.
  bool Open(engine::SceneManager& scenes, std::string& error, const std::function<void()>& beforeScene = {});
  // Starts the run with this music in scene look `look`; false, with `error` set, when the level
  // cannot be played.
  bool Start(std::shared_ptr<engine::AudioClip> clip, int look, std::string& error);
  // The result of the run as one JSON object, naming `player` as the one who played.
  nlohmann::ordered_json Result(const std::string& endedBy, int loops, int64_t frames, const std::string& player) const;

  const Options& options() const { return options_; }
  const RunSetup::Inputs& inputs() const { return inputs_; }
  const SongDataPtr& song() const { return song_; }
  // The run's recorder; null once its object is gone (a window that left the game scene).
  RunRecorder* recorder() const { return recorder_.Get(); }

  // The headless host: the whole level at a stepped clock. The result as one JSON object, or
  // nothing with `error` set when the inputs cannot be used.
  static std::optional<nlohmann::ordered_json> PlayHeadless(const Options& options, std::string& error);

 private:
  // The autoplay player's skill, when it plays; false, with `error` set, for an unknown one.
  static bool ParsePlayer(const Options& options, AutoplayPlayer::Skill& skill, std::string& error);
  LevelDriver(Options options, RunSetup::Inputs inputs, AutoplayPlayer::Skill skill)
      : options_(std::move(options)), inputs_(std::move(inputs)), skill_(skill) {}

  Options options_;
  RunSetup::Inputs inputs_;
  AutoplayPlayer::Skill skill_;
  SongDataPtr song_;
  engine::Ref<RunRecorder> recorder_;
};
