/*
 * Turns chart notes into the positional arrays of a level file and adds up what a perfect run
 * through them scores, keeping the notes in the order of the vector.
 */
#include "ChartNote.h"

#include <algorithm>
#include <cstdio>

namespace contentbuild {

// A later field forces placeholders for the empty ones before it, since the reader goes by
// position. A Normal note at 500 ms in lane 2 with just moveSpeed 1.5 becomes
// [500,"2",1,"","","","1.50"].
nlohmann::json ChartNote::ToJson() const {
  nlohmann::json entry = nlohmann::json::array();
  entry.push_back(time);
  entry.push_back(lane > 0 ? std::to_string(lane) : std::string());
  entry.push_back(static_cast<int>(type) + 1);
  const bool hasTail = !offset.empty() || hitInterval > 0 || moveSpeed > 0;
  if (length > 0 || hasTail) entry.push_back(length > 0 ? nlohmann::json(length) : nlohmann::json(""));
  if (hasTail) entry.push_back(offset);
  if (hitInterval > 0 || moveSpeed > 0)
    entry.push_back(hitInterval > 0 ? nlohmann::json(hitInterval) : nlohmann::json(""));
  if (moveSpeed > 0) {
    // Always with a decimal point, as the reader expects.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", moveSpeed);
    entry.push_back(std::string(text));
  }
  return entry;
}

int ChartNote::PerfectScore() const {
  switch (type) {
    case ChartType::Normal:
      return 150;
    case ChartType::Star:
      return 250;
    case ChartType::Slider:
      return 50;
    // A length of 0 still scores one hit, 50; a length of 4 scores 200.
    case ChartType::MoreHit:
      // Once per hit: the first touch and every repeat.
      return 50 * std::max(1, length);
    case ChartType::Boom:
    case ChartType::Coin:
      return 0;
  }
  return 0;
}

nlohmann::json LevelToJson(const std::vector<ChartNote>& notes) {
  nlohmann::json level = nlohmann::json::array();
  for (const auto& n : notes) level.push_back(n.ToJson());
  return level;
}

int LevelTotalScore(const std::vector<ChartNote>& notes) {
  int total = 0;
  for (const auto& n : notes) total += n.PerfectScore();
  return total;
}

}  // namespace contentbuild
