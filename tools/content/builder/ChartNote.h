#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace contentbuild {

// Note kinds as the game numbers them (the level file stores the value plus one).
enum class ChartType { Normal = 0, Star = 1, Slider = 2, MoreHit = 3, Boom = 4, Coin = 5 };

// One note of a level file.
struct ChartNote {
  int time = 0;  // ms on the music track
  int lane = 0;  // 1..4, or 0 to leave the lane to the weight set
  ChartType type = ChartType::Normal;
  int length = 0;        // hits of a multi-hit note
  std::string offset;    // sideways offset in lane widths; empty for a random one
  int hitInterval = 0;   // ms between the repeated hits of a multi-hit note
  double moveSpeed = 0;  // sideways sweep, scene units per second

  // The entry as the level file holds it: an array read by position, trailing defaults left out.
  nlohmann::json ToJson() const;
  // What a perfect run earns from this note: every hit of a multi-hit note counts (bombs and
  // coins earn none).
  int PerfectScore() const;
};

nlohmann::json LevelToJson(const std::vector<ChartNote>& notes);
int LevelTotalScore(const std::vector<ChartNote>& notes);

}  // namespace contentbuild
