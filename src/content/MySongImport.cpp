/*
 * Imports one song on a worker thread, from either a chart file or plain audio, and keeps the
 * result among the player's songs. Start launches Work, which charts the music, hands it to
 * MySongs::Add and leaves an Outcome for TakeOutcome to collect. The outcome is guarded by the
 * mutex, while progress, cancelling and the running state are shared through separate members.
 */
#include "content/MySongImport.h"

#include "content/ChartImport.h"
#include "content/GameConfig.h"
#include "content/MySongs.h"
#include "content/SongChartJob.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "MySongs";
// The chart's share of the bar; keeping the files (encoding the music) takes the rest.
constexpr float kChartShare = 0.9f;
}  // namespace

MySongImport::~MySongImport() {
  // Cancelling takes effect at the next progress report or just before the song is added; once Add
  // has begun, the join waits for it to finish.
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

bool MySongImport::Start(const std::filesystem::path& audio, std::set<int> takenIds, std::set<std::string> takenNames) {
  if (running_) return false;
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread would
  // end the program.
  if (thread_.joinable()) thread_.join();
  audio_ = audio;
  cancel_ = false;
  progress_ = 0;
  {
    std::lock_guard lock(mutex_);
    outcome_.reset();
  }
  // Set before the thread exists, so that a quick Work cannot clear the flag first and have it set
  // again afterwards.
  running_ = true;
  ++runningCount_;
  thread_ = std::thread(&MySongImport::Work, this, std::move(takenIds), std::move(takenNames));
  return true;
}

void MySongImport::Work(std::set<int> takenIds, std::set<std::string> takenNames) {
  const auto progress = [this](float share) {
    // Half of the charting shows as 0.45 on the bar; a false return asks the charting to stop.
    progress_ = share * kChartShare;
    return !cancel_.load();
  };
  // A chart of another game brings its own notes; an audio file is charted here. The importer
  // holds an archive's unpacked music until the song is kept.
  ChartImport chartImport(audio_);
  const bool isChart = ChartImport::Handles(audio_);
  SongChartJob::Result charted;
  if (isChart) {
    charted = chartImport.Run(MySongs::kFirstSongId, GameConfig::contentBaseUrl(), progress);
  } else {
    SongChartJob::Request request;
    request.audio = audio_;
    request.songId = MySongs::kFirstSongId;
    charted = SongChartJob::Run(request, progress);
  }
  const std::filesystem::path music = isChart ? chartImport.audio() : audio_;
  Outcome outcome;
  if (!charted.ok) {
    outcome.message = charted.error;
  } else if (cancel_) {
    outcome.message = "charting was cancelled";
  } else {
    progress_ = kChartShare;
    std::string error;
    outcome.songId = MySongs::Add(charted, music, takenIds, takenNames, error);
    outcome.message = outcome.songId > 0 ? "" : error;
    if (outcome.songId > 0) {
      // Add returns only the id, so the name is read back from the stored records: song 5 is found
      // under "1005".
      for (const auto& record : MySongs::LoadRecords()) {
        const auto* id = VorniskTools::JsonText::AtPosition(record, 0);
        const auto* name = VorniskTools::JsonText::AtPosition(record, 1);
        const auto idText = id ? VorniskTools::JsonText::ValueText(*id) : std::nullopt;
        // The normal level's id is 1000 + the song id.
        if (name && idText && *idText == std::to_string(1000 + outcome.songId))
          outcome.name = VorniskTools::JsonText::ValueText(*name).value_or("");
      }
    }
  }
  if (outcome.songId == 0) engine::Log::Warnf(kTag, "{} refused: {}", audio_.string(), outcome.message);
  progress_ = 1.0f;
  {
    // The outcome is stored before running_ goes false, so whoever sees the import ended can
    // already take it, and a new Start cannot have its reset undone.
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
  }
  --runningCount_;
  running_ = false;
}

std::optional<MySongImport::Outcome> MySongImport::TakeOutcome() {
  std::lock_guard lock(mutex_);
  std::optional<Outcome> out;
  // Swapping with an empty optional hands each outcome over once; later calls get nothing until
  // another import ends.
  out.swap(outcome_);
  return out;
}
