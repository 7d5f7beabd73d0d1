#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace game_server {

// Plays a submitted replay again with the game's own headless run and says whether it proves the
// claimed score: the replay reads, is of the claimed level and of this server's file of that level
// (its MD5), was recorded by the game version this server was built with, and plays to the score.
// The game's run is one per process, so replays are verified one at a time; a few more may wait.
class ReplayVerifier {
 public:
  struct Limits {
    // A replay of a higher frame rate or more endless loops costs more to verify than any real run.
    int maxFps = 240;
    int maxLoops = 10;
    // Submissions waiting for the one verification running; more are answered "busy".
    size_t maxWaiting = 4;
  };

  struct Verdict {
    bool accepted = false;
    std::string reason;  // why it was refused
    int64_t levelId = 0;
    int64_t score = 0;
    nlohmann::ordered_json result;  // the replayed run's result when it played
  };

  // Thrown when too many submissions wait already.
  struct Busy {};

  // `gameData`: a game data folder whose song list and downloaded levels the server verifies
  // against; empty: the built-in catalogue only. `version`: the game version of this build.
  ReplayVerifier(std::filesystem::path gameData, std::string version, Limits limits);

  Verdict Verify(std::string_view replayText, int64_t claimedLevelId, int64_t claimedScore);

 private:
  Verdict VerifyNow(std::string_view replayText, int64_t claimedLevelId, int64_t claimedScore);

  std::filesystem::path gameData_;
  std::string version_;
  Limits limits_;
  std::mutex run_;
  std::mutex count_;
  size_t pending_ = 0;
};

}  // namespace game_server
