/*
 * Loads the files a run starts from and connects them to the note spawner. The two readers cap the
 * size of files they are given and report failure through `error`, which they leave untouched on
 * success, so go by the returned value. FeedSpawner reads nothing itself; it installs callbacks
 * that the spawner runs later.
 */
#include "gameplay/RunInputs.h"

#include "content/ContentLimits.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Resources.h"
#include "gameplay/LevelFileReader.h"
#include "gameplay/LevelFiles.h"
#include "gameplay/NoteManager.h"

std::optional<nlohmann::ordered_json> RunInputs::ReadSongRecord(const std::filesystem::path& file,
                                                                std::string& error) {
  std::string why;
  const auto text = engine::FileSystem::ReadRegularFile(file, ContentLimits::kMaxSongRecordFileBytes, why);
  if (!text) {
    error = "cannot read the song record: " + why;
    return std::nullopt;
  }
  // With exceptions switched off, bad JSON comes back as a discarded value; only the syntax is
  // checked here.
  auto record = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (record.is_discarded()) {
    error = "song record " + file.string() + " is not JSON";
    return std::nullopt;
  }
  return record;
}

std::vector<PathData> RunInputs::ReadPathSets(const std::filesystem::path& file, std::string& error) {
  std::string why;
  std::optional<std::string> text =
      file.empty() ? engine::Resources::LoadText("GameData/PathWeight")
                   : engine::FileSystem::ReadRegularFile(file, ContentLimits::kMaxLaneWeightFileBytes, why);
  if (!text) {
    error = file.empty() ? "no built-in GameData/PathWeight" : "cannot read lane weights: " + why;
    return {};
  }
  std::vector<PathData> sets = LevelFileReader::ReadPathWeights(*text);
  if (sets.empty()) error = "no usable lane-weight set";
  return sets;
}

void RunInputs::FeedSpawner(NoteManager& spawner, const std::filesystem::path& levelFile,
                            const std::vector<PathData>& sets) {
  // The path is captured by value, so the callback outlives the argument; the name the spawner
  // passes is ignored.
  spawner.levelLoader = [levelFile](const std::string&, const LevelFileReader::Receiver& receiver) {
    return LevelFiles::LoadFile(levelFile, receiver);
  };
  // Captured by reference, and the result points into `sets`, so the vector must not be resized
  // either.
  spawner.pathSetLookup = [&sets](const std::string& title) -> const PathData* {
    for (const PathData& set : sets) {
      // The first set wins when titles repeat; an unknown title gives null.
      if (set.Title == title) return &set;
    }
    return nullptr;
  };
}
