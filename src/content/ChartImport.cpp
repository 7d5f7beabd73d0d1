/*
 * Turns a finished StepMania or osu!mania chart and its music into the result of a charting job,
 * with levels taken from the chart's own notes. Run drives the steps in a fixed order, since each
 * leaves members the next one reads: Unpack settles the folder, ReadCharts fills the chart,
 * FindAudio resolves the music it names, and MakeLevels picks the playable difficulties once the
 * audio has decoded. A failing step writes its reason to `error`, and Run hands that back as a
 * refused result.
 */
#include "content/ChartImport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "content/ContentLimits.h"
#include "content/OsuManiaReader.h"
#include "content/StepManiaReader.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/ZipArchive.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "ChartImport";

// Taking each byte as unsigned char matters: std::tolower is undefined for the negative values a
// plain char can hold in UTF-8 names.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Extension(const fs::path& path) { return Lower(path.extension().string()); }

bool IsChartFile(const fs::path& path) {
  const std::string ext = Extension(path);
  return ext == ".sm" || ext == ".ssc" || ext == ".osu";
}

// Also decides what Unpack takes out of an archive, so music with an extension not listed here
// would not be found by FindAudio.
bool IsAudioFile(const std::string& name) {
  const std::string ext = Extension(name);
  return ext == ".mp3" || ext == ".ogg" || ext == ".wav" || ext == ".flac" || ext == ".oga";
}

std::string Name(const fs::path& path) { return path.filename().string(); }

SongChartJob::Result Refused(std::string message) {
  SongChartJob::Result result;
  result.error = std::move(message);
  return result;
}

// Minutes and two-digit seconds, fractions dropped: 125400 ms gives "2:05".
std::string Clock(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", ms / 60000, ms / 1000 % 60);
  return text;
}

}  // namespace

ChartImport::ChartImport(fs::path source) : source_(std::move(source)) {}

// Only an archive import sets scratch_, so a folder or chart the player picked is not deleted.
ChartImport::~ChartImport() {
  if (!scratch_.empty()) engine::FileSystem::RemoveAll(scratch_);
}

// A folder counts when a chart is among its listed files. An .osz is accepted by its extension
// alone; whether it holds a chart shows only in ReadCharts.
bool ChartImport::Handles(const fs::path& path) {
  if (engine::FileSystem::IsDirectory(path)) {
    const auto files = engine::FileSystem::ListFiles(path);
    return std::any_of(files.begin(), files.end(), IsChartFile);
  }
  return IsChartFile(path) || Extension(path) == ".osz";
}

SongChartJob::Result ChartImport::Run(int songId, const std::string& baseUrl,
                                      const engine::AudioAnalyzer::Progress& progress) {
  // Without a callback the import runs on; a callback that returns false cancels it.
  const auto report = [&](float share) { return !progress || progress(share); };
  std::string error;
  if (!report(0)) return Refused("the import was cancelled");
  // The short-circuit keeps the order and leaves `error` as the first failing step wrote it.
  if (!Unpack(error) || !ReadCharts(error) || !FindAudio(error)) return Refused(error);
  if (!report(0.2f)) return Refused("the import was cancelled");

  auto decoded = engine::AudioDecoder::DecodeFile(audio_, SongChartJob::kLongestSeconds);
  if (!decoded || decoded->Frames() == 0)
    return Refused(Name(chartFile_) + " names the music " + Name(audio_) +
                   ", which does not decode as WAV, OGG, FLAC or MP3 audio");
  // Music over the limit is refused rather than imported cut short.
  if (decoded->truncated)
    return Refused(Name(audio_) + " lasts over " + std::to_string(static_cast<int>(SongChartJob::kLongestSeconds / 60)) +
                   " minutes; a song may last at most that");
  if (!report(0.8f)) return Refused("the import was cancelled");

  SongChartJob::Result result;
  // The first name that PlainName leaves non-empty wins: the chart's title, then the source's file
  // name, then a fixed one.
  result.charting.name = SongCharter::PlainName(chart_.title);
  if (result.charting.name.empty()) result.charting.name = SongCharter::PlainName(source_.stem().string());
  if (result.charting.name.empty()) result.charting.name = "MySong";
  if (!chart_.artist.empty()) result.charting.artist = chart_.artist;
  result.charting.songId = songId;
  result.charting.bpmHint = chart_.bpm;
  result.charting.baseUrl = baseUrl;
  // Read here because the decoded audio is moved into the result further down.
  result.chart.musicMs = static_cast<int>(decoded->Seconds() * 1000.0);
  if (!MakeLevels(result, error)) return Refused(error);
  // The records show the chart's first tempo; the grid only carries it.
  const double bpm = std::clamp(chart_.bpm > 0 ? chart_.bpm : 120.0, static_cast<double>(ContentLimits::kMinBPM),
                                static_cast<double>(ContentLimits::kMaxBPM));
  result.chart.grid.period = 60.0 / bpm;
  // Records reads both the chart and the charting data, so the levels, the music length and the
  // grid have to be filled in before it.
  result.chart.records = SongCharter::Records(result.chart, result.charting);
  result.audio = std::move(*decoded);
  result.ok = true;
  // The answer is ignored: at this point a cancel no longer discards the finished result.
  report(1.0f);
  return result;
}

bool ChartImport::Unpack(std::string& error) {
  if (!engine::FileSystem::Exists(source_)) {
    error = "There is no file at " + source_.string() + ".";
    return false;
  }
  if (engine::FileSystem::IsDirectory(source_)) {
    folder_ = source_;
    return true;
  }
  if (Extension(source_) != ".osz") {
    // A chart picked directly is the only one read, even with others beside it; its folder serves
    // to find the music.
    folder_ = source_.parent_path();
    chartFile_ = source_;
    return true;
  }
  // Kept in the member before anything is extracted, so the destructor also clears up after a
  // failed unpacking.
  scratch_ = engine::FileSystem::CreateTemporaryDirectory("temposight-osz-");
  if (scratch_.empty()) {
    error = "no temporary folder to unpack " + Name(source_) + " in";
    return false;
  }
  const auto wanted = [](const std::string& name) { return IsChartFile(name) || IsAudioFile(name); };
  std::string why;
  if (!engine::ZipArchive::ExtractFlat(source_, scratch_, wanted, {}, why)) {
    error = Name(source_) + " cannot be unpacked: " + why;
    return false;
  }
  folder_ = scratch_;
  return true;
}

bool ChartImport::ReadCharts(std::string& error) {
  std::vector<fs::path> files;
  if (!chartFile_.empty()) {
    files.push_back(chartFile_);
  } else {
    for (const auto& f : engine::FileSystem::ListFiles(folder_))
      if (IsChartFile(f)) files.push_back(f);
    // StepMania reads the .ssc of a song over its older .sm; one StepMania file holds every chart.
    const auto ssc = std::find_if(files.begin(), files.end(), [](const fs::path& f) { return Extension(f) == ".ssc"; });
    const auto sm = std::find_if(files.begin(), files.end(), [](const fs::path& f) { return Extension(f) == ".sm"; });
    // A StepMania file also wins over any .osu files in the folder, and only the first one listed
    // is used.
    if (ssc != files.end()) files = {*ssc};
    else if (sm != files.end()) files = {*sm};
  }
  const std::string where = Name(source_);
  if (files.empty()) {
    error = where + " holds no StepMania (.sm, .ssc) or osu!mania (.osu) chart";
    return false;
  }
  if (files.size() > kMaxChartFiles) {
    error = where + " holds " + std::to_string(files.size()) + " charts; at most " + std::to_string(kMaxChartFiles) +
            " are read";
    return false;
  }
  // The first file becomes the reference: later messages name it, and the other beatmaps must
  // share its music.
  chartFile_ = files.front();
  bool first = true;
  for (const auto& file : files) {
    // Checked before reading, so an oversized file is not loaded into memory.
    const int64_t size = engine::FileSystem::FileSize(file);
    if (size > kMaxChartBytes) {
      error = Name(file) + " is " + std::to_string(size >> 20) + " MB; a chart file may be at most " +
              std::to_string(kMaxChartBytes >> 20) + " MB";
      return false;
    }
    const auto text = engine::FileSystem::ReadText(file);
    if (!text) {
      error = "cannot read " + Name(file);
      return false;
    }
    std::string why;
    auto read = Extension(file) == ".osu" ? OsuManiaReader::Read(*text, why) : StepManiaReader::Read(*text, why);
    // One unreadable beatmap refuses the whole import, while one with other music is merely left
    // out.
    if (!read) {
      error = Name(file) + " " + why;
      return false;
    }
    if (first) {
      // Title, artist and tempo come from this first file; later ones add only their difficulties.
      chart_ = std::move(*read);
      first = false;
      continue;
    }
    // More beatmaps of one osu! song: each is one more difficulty, if it plays the same music.
    if (Lower(read->audioFile) != Lower(chart_.audioFile)) {
      engine::Log::Warnf(kTag, "{} plays other music than {}; left out", Name(file), Name(chartFile_));
      continue;
    }
    for (auto& d : read->difficulties) chart_.difficulties.push_back(std::move(d));
  }
  // Sorted after merging, because MakeLevels takes the first playable difficulties in this order.
  chart_.SortDifficulties();
  return true;
}

bool ChartImport::FindAudio(std::string& error) {
  const std::string named = chart_.audioFile;
  if (named.empty()) {
    error = Name(chartFile_) + (chart_.keysounded
                                    ? " is keysounded and names no music: its sounds come with its notes, and a "
                                      "song needs one track of music"
                                    : " names no music file");
    return false;
  }
  // The name is the chart's: it may only lead to a file in the chart's own folder.
  const fs::path wanted = fs::path(named).filename();
  const fs::path exact = folder_ / wanted;
  // Any folder part refuses the name, so "../song.mp3" and "music/song.mp3" both fail here.
  if (fs::path(named).has_parent_path() || !engine::FileSystem::IsSafeFileName(wanted.string())) {
    error = Name(chartFile_) + " names the music " + std::string(ContentLimits::Excerpt(named)) +
            " outside its own folder";
    return false;
  }
  // The exact spelling is tried first, so of two files differing only in case the named one is
  // chosen.
  if (engine::FileSystem::Exists(exact) && !engine::FileSystem::IsDirectory(exact) &&
      engine::FileSystem::IsInside(folder_, exact)) {
    audio_ = exact;
    return true;
  }
  // Charts made on other systems often name their music in another case.
  for (const auto& f : engine::FileSystem::ListFiles(folder_)) {
    if (Lower(Name(f)) == Lower(wanted.string()) && engine::FileSystem::IsInside(folder_, f)) {
      audio_ = f;
      return true;
    }
  }
  error = Name(chartFile_) + " names the music " + std::string(ContentLimits::Excerpt(named)) +
          ", which is not in its folder";
  return false;
}

bool ChartImport::MakeLevels(SongChartJob::Result& result, std::string& error) {
  std::vector<std::vector<ChartedNote>> levels;
  for (const auto& d : chart_.difficulties) {
    auto level = ForeignChart::ToLevel(d.notes);
    // A difficulty that is empty or holds nothing but Boom notes is skipped and does not use up
    // one of the two places.
    const bool playable = std::any_of(level.begin(), level.end(),
                                      [](const ChartedNote& n) { return n.kind != ChartedNote::Kind::Boom; });
    if (!playable) continue;
    for (const auto& n : level) {
      // Measured at the note's end. One such note refuses the whole import, not just its
      // difficulty.
      if (n.EndMs() > ContentLimits::kMaxTrackMs) {
        error = Name(chartFile_) + " has a note at " + Clock(n.EndMs()) + ", past the " +
                std::to_string(ContentLimits::kMaxTrackMs / 60000) + " minutes a level may last";
        return false;
      }
    }
    levels.push_back(std::move(level));
    // Difficulties after the second playable one are neither converted nor checked.
    if (levels.size() == 2) break;
  }
  if (levels.empty()) {
    error = Name(chartFile_) + " has no notes to play";
    return false;
  }
  // With a single playable difficulty, front and back are the same element and both levels get it,
  // which is why these are copies and not moves.
  result.chart.normal = levels.front();
  result.chart.hard = levels.back();
  return true;
}
