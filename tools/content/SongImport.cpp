/*
 * Run charts an audio file through SongChartJob and hands the result to Keep, which also takes
 * songs made elsewhere. If asked, Keep lets CheckWinnable replace the notes of a lost level in
 * place; it then gathers the music and JSON in memory, and only then does WriteAll touch the
 * output folder. A failure on the way comes back as an empty result with a message in error.
 */
#include "SongImport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

#include "builder/Envelope.h"
#include "builder/Mp3Encoder.h"
#include "content/SongChartJob.h"
#include "engine/io/FileSystem.h"
#include "gameplay/LevelRating.h"

namespace content_tool {

namespace fs = std::filesystem;

namespace {

constexpr int kMusicKbps = 128;
// Each retry spreads the notes of a level the perfect player lost by this much more.
constexpr double kSpacingStep = 1.3;
// The four plays use 1, 1.3, 1.69 and 2.197 times the starting spacing.
constexpr int kSpacingTries = 4;

// A folder under the system's temporary directory, removed with this object.
class ScratchFolder {
 public:
  // A failed creation leaves the path empty, so users must test it before writing; the destructor
  // then has nothing to remove.
  ScratchFolder() : path_(engine::FileSystem::CreateTemporaryDirectory("temposight-chart-")) {}
  ~ScratchFolder() {
    if (!path_.empty()) engine::FileSystem::RemoveAll(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Goes by the extension alone, in either case: ".MP3" counts, and the content is not looked at.
bool IsMp3(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".mp3";
}

// The music as the game fetches a downloaded song's: MP3 bytes, copied when they already are.
std::optional<std::string> MusicBytes(const fs::path& audio, const engine::DecodedAudio& decoded) {
  if (IsMp3(audio)) {
    const auto bytes = engine::FileSystem::ReadBytes(audio);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  contentbuild::StereoBuffer pcm(decoded.Frames(), decoded.frequency);
  const int c = decoded.channels;
  // Samples are interleaved, so frame f starts at f * c. In stereo, frame 5 reads samples 10 and
  // 11; in mono both sides read sample 5; with more than two channels only the first two are kept.
  for (size_t f = 0; f < pcm.Frames(); ++f) {
    pcm.left[f] = decoded.pcm[f * c];
    pcm.right[f] = decoded.pcm[f * c + (c > 1 ? 1 : 0)];
  }
  return contentbuild::Mp3Encoder::Encode(pcm, kMusicKbps);
}

// The level the perfect player can win: charted again with wider gaps until it does.
bool CheckWinnable(const engine::AudioAnalysis& analysis, SongCharter::Chart& chart, bool hard,
                   const SongCharter::Options& charting, std::string& error) {
  ScratchFolder scratch;
  if (scratch.path().empty()) {
    error = "no temporary folder to check the level in";
    return false;
  }
  // A reference into the caller's chart: retries overwrite these notes, so the level that won is
  // the one left there, and the other difficulty is untouched.
  auto& notes = hard ? chart.hard : chart.normal;
  double spacing = charting.spacing;
  for (int attempt = 0; attempt < kSpacingTries; ++attempt) {
    const fs::path level = scratch.path() / "level.json";
    const fs::path record = scratch.path() / "record.json";
    // Rebuilt on each attempt because the notes may have changed; index 0 is normal and 1 is hard.
    const nlohmann::json rec = SongCharter::Records(chart, charting)[hard ? 1 : 0];
    if (!engine::FileSystem::WriteAtomic(level, SongCharter::LevelJson(notes).dump()) ||
        !engine::FileSystem::WriteAtomic(record, rec.dump())) {
      error = "cannot write the level check's files";
      return false;
    }
    const auto won = LevelRating::PerfectWins(level, record, {}, error);
    // An empty result means the check itself failed, which ends the loop; false means the player
    // lost, which leads to wider spacing.
    if (!won) return false;
    if (*won) return true;
    spacing *= kSpacingStep;
    // The analysis and beat grid are reused, so a retry changes the notes but not the tempo.
    notes = SongCharter::ChartLevel(analysis, chart.grid, hard ? SongCharter::Level::Hard : SongCharter::Level::Normal,
                                    spacing);
  }
  error = "no level of this song could be made that the aiming player can follow";
  return false;
}

// Writes every file or none: each goes to a ".temp" name first, and a failure removes what this
// call wrote, the output folder too when it made it.
bool WriteAll(const fs::path& dir, const std::vector<std::pair<fs::path, std::string>>& files, std::string& error) {
  // Noted before the folder is created, so that cleanup deletes the whole folder only when this
  // call made it and never one that already held other files.
  const bool madeDir = !engine::FileSystem::Exists(dir);
  if (madeDir && !engine::FileSystem::CreateDirectories(dir)) {
    error = "cannot create " + dir.string();
    return false;
  }
  std::vector<fs::path> written;
  for (const auto& [path, bytes] : files) {
    if (engine::FileSystem::WriteAtomic(path, bytes)) {
      written.push_back(path);
      continue;
    }
    error = "cannot write " + path.string();
    for (const auto& p : written) engine::FileSystem::Remove(p);
    if (madeDir) engine::FileSystem::RemoveAll(dir);
    return false;
  }
  return true;
}

}  // namespace

// The rate command splits level names at these suffixes and builds the song list's name from the
// rest, so the names must change together.
fs::path SongImport::LevelFile(const fs::path& dir, const std::string& name, bool hard) {
  return dir / (name + (hard ? "-hard.json" : "-normal.json"));
}
fs::path SongImport::RecordFile(const fs::path& dir, const std::string& name, bool hard) {
  return dir / (name + (hard ? "-hard.record.json" : "-normal.record.json"));
}
fs::path SongImport::SongListFile(const fs::path& dir, const std::string& name) {
  return dir / (name + "-songlist.json");
}
fs::path SongImport::MusicFile(const fs::path& dir, const std::string& name) { return dir / (name + ".mp3"); }

std::optional<SongImport::Outcome> SongImport::Run(const Options& options, std::string& error) {
  SongChartJob::Request request;
  request.audio = options.audio;
  request.name = options.name;
  request.bpm = options.bpm;
  request.songId = options.songId;
  request.baseUrl = options.baseUrl;
  SongChartJob::Result charted = SongChartJob::Run(request);
  if (!charted.ok) {
    error = charted.error;
    return std::nullopt;
  }
  return Keep(options, charted, error);
}

// Moves the chart out of charted, so callers must not use charted.chart afterwards; the analysis,
// audio and charting options stay in place for the steps below.
std::optional<SongImport::Outcome> SongImport::Keep(const Options& options, SongChartJob::Result& charted,
                                                    std::string& error) {
  Outcome out;
  out.name = charted.charting.name;
  out.chart = std::move(charted.chart);
  out.decodeSeconds = charted.decodeSeconds;
  out.analyseSeconds = charted.analyseSeconds;
  out.chartSeconds = charted.chartSeconds;
  if (options.verify) {
    for (bool hard : {false, true})
      if (!CheckWinnable(charted.analysis, out.chart, hard, charted.charting, error)) return std::nullopt;
    // The check may have replaced notes, so the records are made again from the final chart.
    // Without the check, the records that came with the chart are used, and both must be present.
    out.chart.records = SongCharter::Records(out.chart, charted.charting);
  }

  const auto music = MusicBytes(options.audio, charted.audio);
  if (!music) {
    error = "cannot read " + options.audio.string();
    return std::nullopt;
  }
  const fs::path& dir = options.outDir;
  out.normalLevel = LevelFile(dir, out.name, false);
  out.hardLevel = LevelFile(dir, out.name, true);
  out.songList = SongListFile(dir, out.name);
  // Only the two levels are sealed; the song list and records are plain JSON. The list holds both
  // records, and each record file repeats one of them.
  std::vector<std::pair<fs::path, std::string>> files = {
      {out.normalLevel, contentbuild::Envelope::Seal(SongCharter::LevelJson(out.chart.normal).dump())},
      {out.hardLevel, contentbuild::Envelope::Seal(SongCharter::LevelJson(out.chart.hard).dump())},
      {out.songList, out.chart.records.dump(1)},
      {RecordFile(dir, out.name, false), out.chart.records[0].dump()},
      {RecordFile(dir, out.name, true), out.chart.records[1].dump()},
      {MusicFile(dir, out.name), *music}};
  if (!WriteAll(dir, files, error)) return std::nullopt;
  return out;
}

}  // namespace content_tool
