/*
 * Plays a recorded run again after three checks in a fixed order: the file reads, its level is
 * playable here, and so are its lane weights. The first check that fails ends the command with its
 * reason on stderr and code 2. A run that passes goes to the game window or to the headless driver
 * with the same level, weights, frame rate and seed.
 */
#include "app/ReplayCommand.h"

#include <iostream>
#include <optional>

#include "app/GameVersion.h"
#include "engine/io/Log.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"
#include "gameplay/ReplayFile.h"

namespace {
int Refuse(const std::string& why) {
  std::cerr << "temposight: replay refused: " << why << "\n";
  return 2;
}
}  // namespace

int ReplayCommand::Run(const Options& options, DesktopGame::Options window) {
  std::string error;
  const std::optional<ReplayData> replay = ReplayFile::Read(options.file, error);
  if (!replay) return Refuse(error);
  const std::optional<std::filesystem::path> level =
      ReplayFile::PlayableLevel(*replay, app::GameVersion(), options.dataDir, options.file, error);
  if (!level) return Refuse(error);
  const std::optional<std::filesystem::path> laneWeights =
      ReplayFile::PlayableLaneWeights(*replay, options.dataDir, options.file, error);
  if (!laneWeights) return Refuse(error);
  // A positive rate from the caller wins: for a replay made at 120, options.fps 0 plays at 120 and
  // 60 plays at 60.
  const int fps = options.fps > 0 ? options.fps : replay->fps;
  if (!options.headless) {
    window.levelFile = *level;
    window.pathWeights = *laneWeights;
    window.fps = fps;
    window.seed = replay->seed;
    // Points into this function's own replay, so it is valid only until Run returns.
    window.replay = &*replay;
    window.autoplay = false;
    return DesktopGame::Run(window);
  }
  engine::Log::SetQuiet(true);
  LevelDriver::Options run;
  run.levelFile = *level;
  run.pathWeights = *laneWeights;
  run.fps = fps;
  run.seed = replay->seed;
  run.player = replay->player;
  run.maxLoops = replay->maxLoops;
  run.replay = &*replay;
  run.version = app::GameVersion();
  const auto result = LevelDriver::PlayHeadless(run, error);
  if (!result) return Refuse(error);
  std::cout << result->dump() << std::endl;
  return 0;
}
