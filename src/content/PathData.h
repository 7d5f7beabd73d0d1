#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// One lane-weight set: how likely a note stays in or leaves the lane of the one before, and the
// sideways offsets to pick from.
class PathData {
 public:
  PathData() = default;
  // From one lane-weight entry: exactly six values read by position as text.
  explicit PathData(const nlohmann::json& entry);
  explicit PathData(const nlohmann::ordered_json& entry);
  explicit PathData(const std::vector<std::string>& values);

  std::string Title;
  int Count0Weight = 0;
  int Count1Weight = 0;
  int Count2Weight = 0;
  int Count3Weight = 0;
  std::vector<float> SingleOffset;
};
