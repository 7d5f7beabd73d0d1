#pragma once
#include <filesystem>
#include <string>

#include "content/ForeignChart.h"
#include "content/SongChartJob.h"

// A chart of another four-lane game made into an own song: a StepMania chart (.sm, .ssc), an
// osu!mania beatmap (.osu), a folder holding them or an osu! archive (.osz). The chart's two
// easiest difficulties become the normal and the hard level (one difficulty serves both), with the
// chart's own note times; the music it names is decoded as an own song's is. Nothing is written
// but the archive's unpacked files, in a scratch folder that goes with this object.
class ChartImport {
 public:
  // A chart file is read whole; this is far beyond any hand-made one.
  static constexpr int64_t kMaxChartBytes = 8 << 20;
  static constexpr size_t kMaxChartFiles = 64;

  explicit ChartImport(std::filesystem::path source);
  ~ChartImport();
  ChartImport(const ChartImport&) = delete;
  ChartImport& operator=(const ChartImport&) = delete;

  // Whether `path` is for this importer: a chart file or archive by its extension, or a folder
  // with a chart file in it.
  static bool Handles(const std::filesystem::path& path);

  // The song, or a result with `error` naming the file and the reason. `songId` and `baseUrl` go
  // into the records as for a charted song.
  SongChartJob::Result Run(int songId, const std::string& baseUrl, const engine::AudioAnalyzer::Progress& progress = {});
  // The music file the chart named, once `Run` found it.
  const std::filesystem::path& audio() const { return audio_; }
  // The chart as read, once `Run` read it.
  const ForeignChart& chart() const { return chart_; }

 private:
  bool Unpack(std::string& error);
  bool ReadCharts(std::string& error);
  bool FindAudio(std::string& error);
  bool MakeLevels(SongChartJob::Result& result, std::string& error);

  std::filesystem::path source_;
  std::filesystem::path folder_;   // where the chart files are
  std::filesystem::path scratch_;  // an archive's unpacked files
  std::filesystem::path chartFile_;
  std::filesystem::path audio_;
  ForeignChart chart_;
};
