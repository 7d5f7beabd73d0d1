/*
 * Rates one level and prints the result as text or JSON. The rating takes a level file and a song
 * record file: a level id gets both from the catalogue, while for a level file one record is
 * picked out of a record file or song list and written to a temporary folder. That folder must
 * outlive the LevelRating::Rate call. Missing arguments give exit code 2, failed work gives 1.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "content/CatalogueLevel.h"
#include "content/JsonText.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "gameplay/LevelFiles.h"
#include "gameplay/LevelRating.h"

namespace content_tool {

namespace fs = std::filesystem;

namespace {

// The song name and difficulty a level file's name carries: "Name-normal" or "Name-hard".
bool SplitLevelName(const fs::path& level, std::string& song, bool& hard) {
  const std::string stem = level.stem().string();
  // The stem must be longer than the suffix, so the song name is never empty. For example,
  // "Foo-hard.json" gives song "Foo" and hard true, while "Foo.json" matches neither suffix.
  for (const char* suffix : {"-normal", "-hard"}) {
    const std::string s = suffix;
    if (stem.size() > s.size() && stem.compare(stem.size() - s.size(), s.size(), s) == 0) {
      song = stem.substr(0, stem.size() - s.size());
      hard = s == "-hard";
      return true;
    }
  }
  return false;
}

// One record out of a record file: the file's own when it holds one, else the first of its list
// (plain or sealed) whose song and difficulty the level file's name carries.
std::optional<nlohmann::ordered_json> PickRecord(const fs::path& file, const fs::path& level, std::string& error) {
  const auto text = engine::FileSystem::ReadText(file);
  if (!text) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  nlohmann::ordered_json json;
  try {
    // A song list may be sealed like the game's own.
    json = VorniskTools::JsonText::Parse(LevelFiles::Plaintext(*text));
  } catch (const std::exception& e) {
    error = file.string() + ": " + e.what();
    return std::nullopt;
  }
  if (!json.is_array() || json.empty()) {
    error = file.string() + " holds no song record";
    return std::nullopt;
  }
  // A plain value in first place means the array is itself one record, such as [900, "Foo", ...],
  // so it is returned whole without looking at the level's name.
  if (!json[0].is_array() && !json[0].is_object()) return json;
  std::string song;
  bool hard = false;
  if (!SplitLevelName(level, song, hard)) {
    error = "cannot tell the level's difficulty from its name " + level.filename().string();
    return std::nullopt;
  }
  // A missing or unconvertible field reads as empty text, so such a record fails to match instead
  // of ending the search.
  const auto textAt = [](const nlohmann::ordered_json& record, size_t position) {
    const auto* value = VorniskTools::JsonText::AtPosition(record, position);
    return value ? VorniskTools::JsonText::ValueText(*value).value_or("") : std::string();
  };
  // Position 1 must equal the song name and position 3 the difficulty; with duplicates the first
  // match wins.
  for (const auto& record : json)
    if (textAt(record, 1) == song && textAt(record, 3) == (hard ? "hard" : "normal")) return record;
  error = file.string() + " has no " + (hard ? "hard" : "normal") + " record of " + song;
  return std::nullopt;
}

void PrintRating(const std::string& label, const LevelRating::Result& result, bool json) {
  if (json) {
    nlohmann::ordered_json out;
    out["level"] = label;
    out["rating"] = result.rating;
    out["perfect_wins_all"] = result.perfectWinsAll;
    for (const auto& r : result.runs)
      out["runs"].push_back({{"player", r.player}, {"seed", r.seed}, {"won", r.won}, {"miss", r.miss},
                             {"judged", r.judged}, {"track_ms", r.trackMs}, {"progress", r.progress}});
    std::printf("%s\n", out.dump().c_str());
    return;
  }
  std::printf("%s: rating %.2f\n", label.c_str(), result.rating);
  for (const char* player : LevelRating::kPlayers) {
    int won = 0, runs = 0, misses = 0;
    // The commas keep all three updates under the one condition; a won run adds 1.
    for (const auto& r : result.runs)
      if (r.player == player) ++runs, won += r.won, misses += r.miss;
    std::printf("  %-7s won %d of %d, %d misses\n", player, won, runs, misses);
  }
}

}  // namespace

int Rate(RateOptions options) {
  std::string& level = options.level;
  const std::string& record = options.record;
  const std::string& pathWeights = options.pathWeights;
  const std::string& dataDir = options.dataDir;
  const int levelId = options.levelId, seeds = options.seeds;
  const bool json = options.json;
  engine::Log::SetQuiet(true);
  std::string error;
  std::optional<CatalogueLevel> catalogue;
  fs::path levelFile = level, recordFile;
  // Null until a temporary folder is asked for, and unique_ptr skips its deleter on null, so the
  // level id route removes nothing. Once set, every return below removes the folder.
  std::unique_ptr<fs::path, void (*)(fs::path*)> scratch(nullptr, [](fs::path* p) {
    engine::FileSystem::RemoveAll(*p);
    delete p;
  });
  // An id takes precedence: a level given as well serves only as the printed label, and the record
  // option is not used.
  if (levelId >= 0) {
    catalogue = CatalogueLevel::Find(levelId, dataDir, error);
    if (!catalogue) {
      std::fprintf(stderr, "temposight-content rate: %s\n", error.c_str());
      return 1;
    }
    levelFile = catalogue->levelFile;
    recordFile = catalogue->songRecordFile;
    if (level.empty()) level = std::to_string(levelId);
  } else {
    if (level.empty()) {
      std::fprintf(stderr, "temposight-content rate: give a LEVEL file or --level-id\n");
      return 2;
    }
    std::string song;
    bool hard = false;
    fs::path source = record;
    // songs/Foo-hard.json leads to songs/Foo-songlist.json, the name SongImport::SongListFile
    // gives. A name without a difficulty suffix leaves source empty, and the user is asked for a
    // record.
    if (source.empty() && SplitLevelName(levelFile, song, hard))
      source = levelFile.parent_path() / (song + "-songlist.json");
    if (source.empty()) {
      std::fprintf(stderr, "temposight-content rate: no song record for %s; give --record\n", level.c_str());
      return 2;
    }
    const auto picked = PickRecord(source, levelFile, error);
    if (!picked) {
      std::fprintf(stderr, "temposight-content rate: %s\n", error.c_str());
      return 1;
    }
    scratch.reset(new fs::path(engine::FileSystem::CreateTemporaryDirectory("temposight-rate-")));
    recordFile = *scratch / "record.json";
    // The empty check comes first because without a folder recordFile would be a bare record.json
    // in the working directory.
    if (scratch->empty() || !engine::FileSystem::WriteAtomic(recordFile, picked->dump())) {
      std::fprintf(stderr, "temposight-content rate: cannot write a temporary record\n");
      return 1;
    }
  }
  const auto result = LevelRating::Rate(levelFile, recordFile, pathWeights, error, seeds);
  if (!result) {
    std::fprintf(stderr, "temposight-content rate: %s\n", error.c_str());
    return 1;
  }
  PrintRating(level, *result, json);
  return 0;
}

}  // namespace content_tool
