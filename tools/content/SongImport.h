#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "content/SongChartJob.h"
#include "content/SongCharter.h"

namespace content_tool {

// An audio file turned into a playable song: charted at two difficulties (`SongChartJob`), each
// level checked with the perfect autoplay player, then written as the game reads a downloaded
// song. A refusal leaves nothing behind.
class SongImport {
 public:
  struct Options {
    std::filesystem::path audio;
    std::filesystem::path outDir;
    std::string name;  // display text; empty: the file's title tag, else its file name
    double bpm = 0;    // above zero: the tempo is known
    int songId = 900;
    std::string baseUrl;
    bool verify = true;  // play each level with the perfect player and thin it until it wins
  };

  struct Outcome {
    std::string name;  // the song name the files carry
    SongCharter::Chart chart;
    double decodeSeconds = 0, analyseSeconds = 0, chartSeconds = 0;
    std::filesystem::path normalLevel, hardLevel, songList;
  };

  static constexpr double kShortestSeconds = SongChartJob::kShortestSeconds;
  static constexpr double kLongestSeconds = SongChartJob::kLongestSeconds;

  // Nothing, with `error` set to the message for the player, when the file is refused.
  static std::optional<Outcome> Run(const Options& options, std::string& error);
  // Writes a song charted or imported elsewhere as `Run` writes its own (`options.audio` is the
  // music file the song came from; `verify` re-charts a lost level, so it is for charted songs).
  static std::optional<Outcome> Keep(const Options& options, SongChartJob::Result& charted, std::string& error);
  // The files of a song named `name` in `dir`.
  static std::filesystem::path LevelFile(const std::filesystem::path& dir, const std::string& name, bool hard);
  static std::filesystem::path RecordFile(const std::filesystem::path& dir, const std::string& name, bool hard);
  static std::filesystem::path SongListFile(const std::filesystem::path& dir, const std::string& name);
  static std::filesystem::path MusicFile(const std::filesystem::path& dir, const std::string& name);
};

}  // namespace content_tool
