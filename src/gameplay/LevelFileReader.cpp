/*
 * Parses a level or lane-weight text into one JSON array and walks its entries, turning exceptions
 * into a log line and a failure value. Both readers share the same parsing step and differ in what
 * they leave behind when an entry fails.
 */
#include "gameplay/LevelFileReader.h"

#include <exception>

#include "content/ContentLimits.h"
#include "content/JsonText.h"
#include "engine/io/Log.h"

namespace {
// The top-level array of a level or lane-weight text, parsed with the nesting bound of every data
// file; nothing (logged) when the text is no such array.
std::optional<nlohmann::ordered_json> ParseArray(const std::string& jsonText, const char* what) {
  try {
    nlohmann::ordered_json root = VorniskTools::JsonText::Parse(jsonText);
    if (root.is_array()) return root;
    engine::Log::Errorf("Level", "{} text is not a JSON array", what);
  } catch (const std::exception& e) {
    engine::Log::Errorf("Level", "{} text is not a JSON array: {}", what, ContentLimits::Excerpt(e.what(), 200));
  }
  return std::nullopt;
}
}  // namespace

bool LevelFileReader::ReadEntries(const std::string& jsonText, const Receiver& receiver) {
  const std::optional<nlohmann::ordered_json> root = ParseArray(jsonText, "level");
  if (!root) return false;
  // Lives outside the try block so that the log can name the entry that threw.
  size_t index = 0;
  try {
    for (; index < root->size(); ++index) receiver((*root)[index]);
  } catch (const std::exception& e) {
    engine::Log::Errorf("Level", "entry {} unreadable: {}", index, ContentLimits::Excerpt(e.what(), 200));
    return false;
  }
  return true;
}

std::vector<PathData> LevelFileReader::ReadPathWeights(const std::string& jsonText) {
  std::vector<PathData> sets;
  const std::optional<nlohmann::ordered_json> root = ParseArray(jsonText, "lane-weight");
  if (!root) return sets;
  try {
    for (const auto& entry : *root) sets.emplace_back(entry);
  } catch (const std::exception& e) {
    // A set whose constructor throws is not added, so the size is the index of the bad entry.
    engine::Log::Errorf("Level", "lane-weight set {} unreadable: {}", sets.size(),
                        ContentLimits::Excerpt(e.what(), 200));
    // All or nothing: the sets read before the bad one are dropped too.
    sets.clear();
  }
  return sets;
}
