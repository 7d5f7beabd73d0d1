#include "gameplay/LevelFileReader.h"

#include <exception>

#include "engine/io/Log.h"

bool LevelFileReader::ReadEntries(const std::string& jsonText, const Receiver& receiver) {
  nlohmann::ordered_json root = nlohmann::ordered_json::parse(jsonText, nullptr, false);
  if (root.is_discarded() || !root.is_array()) {
    engine::Log::Error("Level", "level text is not a JSON array");
    return false;
  }
  size_t index = 0;
  try {
    for (; index < root.size(); ++index) receiver(root[index]);
  } catch (const std::exception& e) {
    engine::Log::Errorf("Level", "entry {} unreadable: {}", index, e.what());
    return false;
  }
  return true;
}

std::vector<PathData> LevelFileReader::ReadPathWeights(const std::string& jsonText) {
  std::vector<PathData> sets;
  nlohmann::ordered_json root = nlohmann::ordered_json::parse(jsonText, nullptr, false);
  if (root.is_discarded() || !root.is_array()) {
    engine::Log::Error("Level", "lane-weight text is not a JSON array");
    return sets;
  }
  try {
    for (const auto& entry : root) sets.emplace_back(entry);
  } catch (const std::exception& e) {
    engine::Log::Errorf("Level", "lane-weight set {} unreadable: {}", sets.size(), e.what());
    sets.clear();
  }
  return sets;
}
