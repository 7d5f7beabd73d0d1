#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace game_server {

// What the match service draws from, read once from the game's own content: the song list in
// order, each song's battle ("online") level with what a perfect run of it scores, and the names
// of the simulated players.
class MatchCatalogue {
 public:
  struct Level {
    int levelId = 0;
    std::string songName;
    int64_t totalScore = 0;
  };

  // One entry per song of the list, nothing for a song without a battle level.
  std::vector<std::optional<Level>> songs;
  std::vector<std::string> names;

  // `gameData` as the verifier's (empty: the built-in catalogue). Reads with a short-lived
  // engine, so it runs before any other engine of the process; throws std::runtime_error when
  // there is no battle level or no name at all.
  static MatchCatalogue Load(const std::filesystem::path& gameData);
};

}  // namespace game_server
