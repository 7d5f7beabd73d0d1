#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace contentbuild {

struct BuildOptions {
  std::filesystem::path sourceDir;   // songs.json, pathweights.json, tasks.json, names.json
  std::filesystem::path builtinDir;  // built-in resources of the game
  std::filesystem::path serverDir;   // the content server's document root
  std::string baseUrl;               // where the content server is reached
  std::string appVersion;
  std::filesystem::path summaryFile;  // optional: every level's numbers as JSON
};

// One level file as built, for the summary.
struct LevelSummary {
  std::string file;
  std::string song;
  std::string where;
  int notes = 0;
  int totalScore = 0;
  int endTime = 0;
  int musicMs = 0;
  std::vector<int> typeCounts;  // per note type
};

struct BuildReport {
  std::vector<LevelSummary> levels;
  int songs = 0;
  int avatars = 0;
};

// Builds everything from the author's sources: per song (in parallel) the music, preview, cover and
// the two charts; then the song lists, daily list, lane weights, tasks, names, and the content
// server's tree with its version file.
class ContentBuilder {
 public:
  static BuildReport Build(const BuildOptions& options);
};

}  // namespace contentbuild
