/*
 * Gives the pack tests typed access to the generated content. The list, level and weight helpers
 * hand a callback to DataManager's loaders and collect one object per entry, while others find or
 * measure audio and locate what the build left in its output directory. A helper that finds
 * nothing returns an empty container or optional, so callers have to test for that before use.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "content/DataManager.h"
#include "content/SongData.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/io/Resources.h"
#include "gameplay/NoteData.h"
#include "content/PathData.h"

// Reads the content the build generated, through the game's own loaders.
class PackFixture : public ContentFixture {
 protected:
  using Json = VorniskTools::JsonText::Value;

  // The daily flag is passed on to each SongData. The list holds just what the loader delivers, in
  // that order.
  static std::vector<SongData> ReadBuiltinList(const std::string& resource, bool daily = false) {
    std::vector<SongData> records;
    DataManager::LoadResourDataDecrypt(resource, [&](const Json& r) { records.emplace_back(r, daily); });
    return records;
  }

  static std::vector<NoteData> ReadBuiltinLevel(const std::string& fileName) {
    std::vector<NoteData> notes;
    DataManager::LoadResourDataDecrypt("Level/" + fileName,
                                       [&](const Json& entry) { notes.emplace_back(entry); });
    return notes;
  }

  static std::vector<PathData> ReadPathWeights() {
    std::vector<PathData> sets;
    DataManager::LoadConfigData("GameData/PathWeight", [&](const Json& entry) { sets.emplace_back(entry); });
    return sets;
  }

  // Length of a decoded audio file in milliseconds (the frames the decoder gives, not a header's guess).
  static std::optional<int> DecodedLengthMs(const std::filesystem::path& file) {
    const auto audio = engine::AudioDecoder::DecodeFile(file);
    // Also keeps the two divisions below from dividing by zero.
    if (!audio || audio->channels <= 0 || audio->frequency <= 0) return std::nullopt;
    const size_t frames = audio->pcm.size() / static_cast<size_t>(audio->channels);
    // Multiplying first keeps the precision, and size_t gives it room: 4,410,000 frames at 44,100
    // Hz are 100,000 ms, but the product of 4.41 billion would not fit in an int.
    return static_cast<int>(frames * 1000 / static_cast<size_t>(audio->frequency));
  }

  static std::optional<std::filesystem::path> BuiltinAudio(const std::string& path) {
    return engine::Resources::Resolve(path, {".wav", ".ogg", ".mp3"});
  }

  // The level totals the builder reported, by level file name.
  static std::map<std::string, int> SummaryTotals() {
    std::map<std::string, int> totals;
    const auto text =
        engine::FileSystem::ReadText(std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-summary.json");
    // Without the summary the map stays empty, and the test that looks up its files fails there.
    if (!text) return totals;
    for (const auto& level : nlohmann::json::parse(*text)) totals[level.at("file")] = level.at("totalScore");
    return totals;
  }

  static std::filesystem::path ServerDir() {
    return std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";
  }
};
