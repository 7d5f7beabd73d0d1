#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A level's difficulty as one number, from how the three autoplay players fare on it: each plays
// the level headless over a few seeds; the number grows with the pace of the notes, with how much
// of the song the players lose, and with how often the sloppy player misses.
class LevelRating {
 public:
  struct Run {
    std::string player;
    uint64_t seed = 0;
    bool won = false;
    int judged = 0;  // notes the run judged: perfect, cool and missed
    int miss = 0;
    int trackMs = 0;   // where the run ended
    double progress = 0;  // share of the level played, 1 when won
  };

  struct Result {
    double rating = 0;
    std::vector<Run> runs;
    // Whether the perfect player won every seed: a level it cannot win is unfit to ship.
    bool perfectWinsAll = false;
  };

  static constexpr const char* kPlayers[3] = {"perfect", "good", "sloppy"};
  static constexpr int kDefaultSeeds = 3;

  // Plays the level file with the song record (one record of 17 values) and the lane-weight file
  // (empty: the built-in one). Nothing, with `error` set, when a run cannot start.
  static std::optional<Result> Rate(const std::filesystem::path& levelFile, const std::filesystem::path& songRecord,
                                    const std::filesystem::path& pathWeights, std::string& error,
                                    int seeds = kDefaultSeeds);
  // Only the perfect player, one seed: whether it wins.
  static std::optional<bool> PerfectWins(const std::filesystem::path& levelFile,
                                         const std::filesystem::path& songRecord,
                                         const std::filesystem::path& pathWeights, std::string& error);
  // The number from the runs (formula in docs/content.md).
  static double Score(const std::vector<Run>& runs);

 private:
  static std::optional<Run> PlayOnce(const std::filesystem::path& levelFile, const std::filesystem::path& songRecord,
                                     const std::filesystem::path& pathWeights, const std::string& player,
                                     uint64_t seed, std::string& error);
};
