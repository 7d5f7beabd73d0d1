#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

// One audio file made into an own song off the main thread: charted (`SongChartJob`), then kept
// in the data folder (`MySongs::Add`, which encodes the music). The menu reads its progress every
// frame and takes the outcome once; the catalogue is reloaded by the caller on the main thread.
class MySongImport {
 public:
  struct Outcome {
    int songId = 0;        // 0: refused, `message` says why
    std::string name;      // the song's name as the list shows it
    std::string message;   // for the player
  };

  MySongImport() = default;
  MySongImport(const MySongImport&) = delete;
  MySongImport& operator=(const MySongImport&) = delete;
  // Cancels a running import and waits for its thread.
  ~MySongImport();

  // Ids and names the song must not take (the catalogue's). False when one is already running.
  bool Start(const std::filesystem::path& audio, std::set<int> takenIds, std::set<std::string> takenNames);
  void Cancel() { cancel_ = true; }
  bool Running() const { return running_; }
  float Progress() const { return progress_; }
  const std::filesystem::path& audio() const { return audio_; }
  // The outcome once the thread is done, handed out once.
  std::optional<Outcome> TakeOutcome();

  // Imports running in this process, for hosts that pace their clock while work is pending.
  static int RunningCount() { return runningCount_; }

 private:
  void Work(std::set<int> takenIds, std::set<std::string> takenNames);

  std::thread thread_;
  std::filesystem::path audio_;
  std::atomic<bool> running_{false}, cancel_{false};
  std::atomic<float> progress_{0};
  std::mutex mutex_;
  std::optional<Outcome> outcome_;
  static inline std::atomic<int> runningCount_{0};
};
