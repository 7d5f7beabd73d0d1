#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "content/SongCharter.h"
#include "engine/audio/AudioAnalyzer.h"
#include "engine/audio/AudioDecoder.h"

// One audio file charted: decoded, checked, analysed and charted at both difficulties, on the
// caller's thread (`Run`) or on a thread of its own whose progress the menu reads every frame
// (`Start`). It writes nothing; what to keep of the result is the caller's choice.
class SongChartJob {
 public:
  struct Request {
    std::filesystem::path audio;
    std::string name;  // display text; empty: the file's title tag, else its file name
    double bpm = 0;    // above zero: the tempo is known
    int songId = 900;
    std::string baseUrl;  // content server of the records' music and cover; empty: the game's setting
  };

  struct Result {
    bool ok = false;
    std::string error;  // the message for the player when not ok
    SongCharter::Options charting;  // as used; its name is the song name the files carry
    SongCharter::Chart chart;
    engine::DecodedAudio audio;
    engine::AudioAnalysis analysis;
    double decodeSeconds = 0, analyseSeconds = 0, chartSeconds = 0;
  };

  static constexpr double kShortestSeconds = 20.0;
  // A bound on what one file may cost in memory (15 minutes of 48 kHz stereo is 330 MB of samples).
  static constexpr double kLongestSeconds = 15 * 60.0;

  // Told the share done, 0 to 1; returning false cancels.
  static Result Run(const Request& request, const engine::AudioAnalyzer::Progress& progress = {});

  SongChartJob() = default;
  SongChartJob(const SongChartJob&) = delete;
  SongChartJob& operator=(const SongChartJob&) = delete;
  // Cancels a job still running and waits for its thread.
  ~SongChartJob();

  // False when a job is already running.
  bool Start(Request request);
  void Cancel() { cancel_ = true; }
  bool Running() const { return running_; }
  float Progress() const { return progress_; }
  // The result once the thread is done, handed out once.
  std::optional<Result> TakeResult();

 private:
  std::thread thread_;
  std::atomic<bool> running_{false}, cancel_{false};
  std::atomic<float> progress_{0};
  std::mutex mutex_;
  std::optional<Result> result_;
};
