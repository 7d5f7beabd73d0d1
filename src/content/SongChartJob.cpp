/*
 * Takes one audio file through decoding, length checks, analysis and charting, and returns either
 * a filled result or a message saying why not. Run does all the work on the calling thread; Start
 * wraps it in a thread whose progress callback stores the share and passes on the cancel flag. The
 * result crosses threads under the mutex, while the running, cancel and progress values are
 * atomics that can be read without it.
 */
#include "content/SongChartJob.h"

#include <chrono>
#include <cstdio>

#include "content/GameConfig.h"

namespace {

// Shares of the progress bar: decoding has no progress of its own, charting is quick.
constexpr float kDecodedShare = 0.15f;
constexpr float kAnalysedShare = 0.9f;
// Fewer notes than this on a level is not a chart of the song.
constexpr size_t kFewestNotes = 8;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The display text the song name comes from: the request's, the title tag, the file name.
std::string SongName(const SongChartJob::Request& request, const engine::DecodedAudio& audio) {
  // Each text is judged after PlainName: a title with no ASCII letters or digits shrinks to
  // nothing, and the next source is tried.
  for (const std::string& text : {request.name, audio.title, request.audio.stem().string()}) {
    const std::string name = SongCharter::PlainName(text);
    if (!name.empty()) return name;
  }
  return "MySong";
}

SongChartJob::Result Refused(std::string message) {
  SongChartJob::Result result;
  result.error = std::move(message);
  return result;
}

}  // namespace

SongChartJob::Result SongChartJob::Run(const Request& request, const engine::AudioAnalyzer::Progress& progress) {
  const std::string file = request.audio.filename().string();
  const auto report = [&](float share) { return !progress || progress(share); };
  const auto cancelled = [] { return Refused("charting was cancelled"); };
  if (!report(0)) return cancelled();

  auto start = std::chrono::steady_clock::now();
  auto decoded = engine::AudioDecoder::DecodeFile(request.audio, kLongestSeconds);
  if (!decoded || decoded->Frames() == 0) return Refused(file + " does not decode as WAV, OGG, FLAC or MP3 audio");
  if (decoded->truncated)
    return Refused(file + " lasts over " + std::to_string(static_cast<int>(kLongestSeconds / 60)) +
                   " minutes; a song may last at most that");
  if (decoded->Seconds() < kShortestSeconds) {
    char text[200];
    std::snprintf(text, sizeof text, "%s lasts %.1f s; a song needs at least %.0f s", file.c_str(),
                  decoded->Seconds(), kShortestSeconds);
    return Refused(text);
  }
  Result result;
  result.decodeSeconds = SecondsSince(start);
  if (!report(kDecodedShare)) return cancelled();

  start = std::chrono::steady_clock::now();
  // Remembers what the last report answered, so a cancel gets its own message instead of "could
  // not be analysed". Halfway through, the bar shows 0.15 + 0.5 * 0.75 = 0.525.
  bool stopped = false;
  auto analysis = engine::AudioAnalyzer::Analyze(
      engine::AudioAnalyzer::Downmix(*decoded), decoded->frequency, [&](float share) {
        stopped = !report(kDecodedShare + share * (kAnalysedShare - kDecodedShare));
        return !stopped;
      });
  if (stopped) return cancelled();
  if (!analysis) return Refused(file + " could not be analysed");
  result.analyseSeconds = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  result.charting.name = SongName(request, *decoded);
  if (!decoded->artist.empty()) result.charting.artist = decoded->artist;
  result.charting.songId = request.songId;
  result.charting.bpmHint = request.bpm;
  result.charting.baseUrl = request.baseUrl.empty() ? GameConfig::contentBaseUrl() : request.baseUrl;
  result.chart = SongCharter::Make(*analysis, result.charting);
  result.chartSeconds = SecondsSince(start);
  // Stars, bombs and coins sit in the same lists, so they count towards the minimum too.
  if (!result.chart.grid.Valid() || result.chart.normal.size() < kFewestNotes ||
      result.chart.hard.size() < kFewestNotes)
    return Refused(file + " has no steady beat to chart");
  result.audio = std::move(*decoded);
  result.analysis = std::move(*analysis);
  result.ok = true;
  report(1.0f);
  return result;
}

SongChartJob::~SongChartJob() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

bool SongChartJob::Start(Request request) {
  if (running_) return false;
  // A thread that has finished is still joinable until joined, and assigning over a joinable
  // std::thread ends the program.
  if (thread_.joinable()) thread_.join();
  cancel_ = false;
  progress_ = 0;
  // Set before the thread exists, so the thread's own false at the end cannot be overwritten.
  running_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    result_.reset();
  }
  thread_ = std::thread([this, request = std::move(request)] {
    Result result = Run(request, [this](float share) {
      progress_ = share;
      return !cancel_.load();
    });
    std::lock_guard<std::mutex> lock(mutex_);
    // The result goes in before running_ drops, so whoever sees the job finished finds the result
    // in place.
    result_ = std::move(result);
    running_ = false;
  });
  return true;
}

std::optional<SongChartJob::Result> SongChartJob::TakeResult() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ || !result_) return std::nullopt;
  std::optional<Result> out = std::move(result_);
  // Moving out of an optional leaves it engaged; without the reset a second call would hand out an
  // emptied result.
  result_.reset();
  return out;
}
