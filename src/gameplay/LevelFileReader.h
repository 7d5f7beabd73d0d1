#pragma once
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/PathData.h"

// Reads the plain JSON of level and lane-weight files. A level hands its entries one at a time, in
// file order, to a receiver; a failure stops the reading after the entries handed over so far.
class LevelFileReader {
 public:
  using Receiver = std::function<void(const nlohmann::ordered_json& entry)>;

  // True when the whole text was read; false (with a log line) after a parse failure, a
  // top-level value that is not an array, or a receiver that threw.
  static bool ReadEntries(const std::string& jsonText, const Receiver& receiver);
  // Every set of a lane-weight file; empty (with a log line) when the text is damaged.
  static std::vector<PathData> ReadPathWeights(const std::string& jsonText);
};
