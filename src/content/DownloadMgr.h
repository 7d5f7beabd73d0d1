#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "content/DownloadFileMac.h"
#include "content/DownloadUnit.h"

// Fetches files into local paths on worker threads, retries failures without limit, and delivers
// progress, completions and errors inside Update() on the main thread. A file appears at its
// target path only complete (and checked, when an MD5 is given); partial data lives in ".temp".
class DownloadMgr {
 public:
  static constexpr int MAX_THREAD_COUNT = 20;
  static constexpr size_t oneReadLen = 16384;
  static constexpr int ReadWriteTimeOut = 2000;  // ms
  static constexpr int TimeOutWait = 5000;       // ms

  struct Options {
    int maxThreads = MAX_THREAD_COUNT;
    DownloadFileMac::Timeouts timeouts{std::chrono::milliseconds(TimeOutWait),
                                       std::chrono::milliseconds(ReadWriteTimeOut)};
    // The wait before a unit that failed its `tryCount`th attempt is tried again.
    std::function<std::chrono::milliseconds(int tryCount)> retryDelay = DefaultRetryDelay;
    // Asked before Update starts more workers; never waits (an unknown state counts as "no").
    std::function<bool()> isNetworkReachable = CachedNetworkReachability;
  };

  static DownloadMgr& Instance();

  DownloadMgr();
  explicit DownloadMgr(Options options);
  // Cancels everything and waits for the workers; no callback runs.
  ~DownloadMgr();
  // The same before the process ends: the process-wide manager's workers must not outlive main(),
  // or they race the libraries' own exit-time clean-up. Nothing starts afterwards.
  void Shutdown();
  DownloadMgr(const DownloadMgr&) = delete;
  DownloadMgr& operator=(const DownloadMgr&) = delete;

  // Queues the unit; never calls back inside this call.
  void DownloadAsync(const std::shared_ptr<DownloadUnit>& info);
  // Up to three attempts on the calling thread, no callbacks; true when the file is complete.
  bool DownloadSync(const std::shared_ptr<DownloadUnit>& info);
  // Main thread, once per frame: completions, progress, errors, then the worker threads.
  void Update();
  void DeleteDownload(const std::shared_ptr<DownloadUnit>& info);
  void ClearAllDownloads();

  // 250 ms doubling per failed attempt up to a minute: a brief outage costs little, and a device
  // offline for the whole session tries about once a minute instead of every few seconds.
  static constexpr std::chrono::milliseconds kFirstRetryDelay{250};
  static constexpr std::chrono::milliseconds kMaxRetryDelay{60000};
  static std::chrono::milliseconds DefaultRetryDelay(int tryCount);
  // NetworkTool's answer as it stands, without waiting for a probe.
  static bool CachedNetworkReachability();

  int runningWorkers();
  // True while a unit that was not cancelled waits, runs or has a completion to deliver: a host
  // that steps game time faster than the wall clock holds back while this is so.
  bool HasPendingDownloads();

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    std::shared_ptr<DownloadFileMac> mac;
    Clock::time_point readyAt;
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<DownloadFileMac> current;
    bool ended = false;
  };
  struct PendingError {
    std::shared_ptr<DownloadFileMac> mac;
    std::string message;
  };

  void WorkerLoop(Worker* self);
  std::shared_ptr<DownloadFileMac> TakeNextLocked(std::unique_lock<std::mutex>& lock);
  void FinishAttemptLocked(Worker* self, const std::shared_ptr<DownloadFileMac>& mac);
  void StartWorkersLocked();
  bool WantsWorkersLocked() const;
  int LiveWorkersLocked() const;
  void DeliverCompletions();
  void DeliverProgress();
  void DeliverErrors();
  void TendWorkers();

  const Options options_;
  std::mutex _lock;
  std::condition_variable wake_;
  std::deque<Waiting> _readyList;
  std::list<Worker> _runningList;
  std::vector<std::shared_ptr<DownloadFileMac>> _completeList;
  std::vector<PendingError> _errorList;
  // Target paths a worker is on: two units for one path never share a ".temp" file.
  std::unordered_set<std::string> busyPaths_;
  bool stopping_ = false;
};
