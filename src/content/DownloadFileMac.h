#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "content/DownloadMacState.h"
#include "content/DownloadUnit.h"

// The worker-side record of one unit: what one attempt (Run) did and how far it got. The sizes
// and the state are read by the main thread for progress while a worker writes them.
class DownloadFileMac {
 public:
  struct Timeouts {
    std::chrono::milliseconds request{5000};    // until the answer's headers
    std::chrono::milliseconds readWrite{2000};  // the longest silence in the body
  };

  DownloadFileMac(std::shared_ptr<DownloadUnit> unit, Timeouts timeouts);

  // One attempt, on the calling thread. Ends in Complete or Error with `_error` set.
  void Run();

  static std::string PartPath(const std::string& savePath) { return savePath + ".temp"; }

  const std::shared_ptr<DownloadUnit> unit;
  std::atomic<int64_t> _curSize{0};
  std::atomic<int64_t> _allSize{0};  // 0 while unknown
  std::atomic<DownloadMacState> _state{DownloadMacState::None};
  int _tryCount = 0;
  std::string _error;

 private:
  // True when the attempt ended here (complete, or failed on a folder in the way).
  bool CompleteExistingTarget();
  bool ResetSize();
  bool DownloadPart();
  bool CheckPart();
  bool PublishPart();
  void Fail(const std::string& logLine, const std::string& error);
  // Logs a failure only when it differs from the last one logged: a unit retried offline for a
  // whole session writes one line, not one per attempt.
  void Report(const std::string& logLine, const std::string& error);
  void ReportRecovery();
  bool Cancelled();
  // The size the caller vouched for, else its limit.
  int64_t Limit() const;

  Timeouts timeouts_;
  int64_t announcedSize_ = -1;  // what the size request said, -1 unknown
  std::string reported_;        // the failure last logged; empty while none
  int failedAttempts_ = 0;
};
