/*
 * Runs queued downloads on a bounded set of worker threads and hands the results to the thread
 * that calls Update. A worker takes a unit from the ready list and runs one attempt; the unit then
 * goes to the completion list or back into the ready list with a later start time. One mutex
 * guards the lists, worker records and busy paths, and it is released during transfers and
 * callbacks. Setting isDelete on a unit cancels it wherever it is. Workers end when the queue is
 * empty, so Update also joins them and starts new ones.
 */
#include "content/DownloadMgr.h"

#include <algorithm>
#include <exception>

#include "content/NetworkTool.h"
#include "engine/io/Log.h"
#include "engine/net/HttpTransfer.h"

namespace {

constexpr const char* kTag = "Download";

// Retries go on without end, so errorFun hears only of these attempts; failures between them are
// retried without a callback.
bool IsErrorReportAttempt(int tryCount) { return tryCount == 3 || tryCount == 10 || tryCount == 100; }

}  // namespace

DownloadMgr& DownloadMgr::Instance() {
  static DownloadMgr instance;
  return instance;
}

DownloadMgr::DownloadMgr() : DownloadMgr(Options{}) {}

DownloadMgr::DownloadMgr(Options options) : options_(std::move(options)) {}

DownloadMgr::~DownloadMgr() { Shutdown(); }

// Units are cancelled first, then stopping_ makes TakeNextLocked return null, then the joins wait
// for attempts still running. The joins happen without _lock, because a worker needs it to leave
// its loop.
void DownloadMgr::Shutdown() {
  ClearAllDownloads();
  std::list<Worker> workers;
  {
    std::lock_guard lock(_lock);
    stopping_ = true;
    // The swap moves the list without relocating its nodes, so the Worker pointers held by running
    // threads stay valid until the joins are done.
    workers.swap(_runningList);
  }
  wake_.notify_all();
  for (Worker& worker : workers) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

std::chrono::milliseconds DownloadMgr::DefaultRetryDelay(int tryCount) {
  // The clamp keeps the shift between 0 and 8. Attempt 1 gives 250 ms, attempt 4 gives 250 * 8 =
  // 2000 ms, and attempt 9 gives 64000 ms, which is cut to 60000.
  const int doublings = std::clamp(tryCount - 1, 0, 8);
  return std::min(kFirstRetryDelay * (1 << doublings), kMaxRetryDelay);
}

// No cached answer counts as unreachable; TendWorkers then starts no worker and asks again on a
// later Update.
bool DownloadMgr::CachedNetworkReachability() {
  return NetworkTool::PeekNetworkReachability().value_or(false);
}

void DownloadMgr::DownloadAsync(const std::shared_ptr<DownloadUnit>& info) {
  if (!info) return;
  auto mac = std::make_shared<DownloadFileMac>(info, options_.timeouts);
  {
    std::lock_guard lock(_lock);
    _readyList.push_back({std::move(mac), Clock::now()});
    // Reachability is not asked here, unlike in TendWorkers, so a new unit gets a worker even
    // while the network state is unknown.
    if (LiveWorkersLocked() < options_.maxThreads) {
      _runningList.emplace_back();
      Worker* worker = &_runningList.back();
      // The thread begins by locking _lock, which is held here, so it cannot touch its Worker
      // before the handle is stored.
      worker->thread = std::thread([this, worker] { WorkerLoop(worker); });
    }
  }
  wake_.notify_one();
}

bool DownloadMgr::DownloadSync(const std::shared_ptr<DownloadUnit>& info) {
  if (!info) return false;
  DownloadFileMac mac(info, options_.timeouts);
  bool complete = false;
  for (int run = 1; run <= 3 && !complete; ++run) {
    mac.Run();
    complete = mac._state == DownloadMacState::Complete;
    if (complete) break;
    engine::Log::Warnf(kTag, "DownloadSync {} attempt {}: {}", info->name, run, mac._error);
    // No wait after the third failure, as no attempt follows it.
    if (run < 3) std::this_thread::sleep_for(options_.retryDelay(mac._tryCount));
  }
  // The calling thread (the main one) rarely fetches; do not hold a server connection for it.
  engine::HttpTransfer::ReleaseThreadConnections();
  return complete;
}

void DownloadMgr::Update() {
  DeliverCompletions();
  DeliverProgress();
  DeliverErrors();
  TendWorkers();
}

void DownloadMgr::DeleteDownload(const std::shared_ptr<DownloadUnit>& info) {
  if (!info) return;
  info->isDelete = true;
  // Through the lock, so a worker between its check and its wait cannot miss the wake-up.
  { std::lock_guard lock(_lock); }
  wake_.notify_all();  // waiting workers drop it from the queue
}

void DownloadMgr::ClearAllDownloads() {
  {
    std::lock_guard lock(_lock);
    // The lists keep their entries; workers and the Deliver methods drop flagged units when they
    // next reach them.
    for (auto& waiting : _readyList) waiting.mac->unit->isDelete = true;
    for (auto& worker : _runningList)
      if (worker.current) worker.current->unit->isDelete = true;
    for (auto& mac : _completeList) mac->unit->isDelete = true;
    for (auto& pending : _errorList) pending.mac->unit->isDelete = true;
  }
  wake_.notify_all();
}

int DownloadMgr::runningWorkers() {
  std::lock_guard lock(_lock);
  return LiveWorkersLocked();
}

// The error list needs no look of its own, since its units are also queued for a retry.
bool DownloadMgr::HasPendingDownloads() {
  std::lock_guard lock(_lock);
  const auto live = [](const std::shared_ptr<DownloadFileMac>& mac) { return mac && !mac->unit->isDelete; };
  if (std::any_of(_readyList.begin(), _readyList.end(), [&](const Waiting& w) { return live(w.mac); })) return true;
  if (std::any_of(_runningList.begin(), _runningList.end(), [&](const Worker& w) { return live(w.current); }))
    return true;
  return std::any_of(_completeList.begin(), _completeList.end(), live);
}

int DownloadMgr::LiveWorkersLocked() const {
  return static_cast<int>(std::count_if(_runningList.begin(), _runningList.end(),
                                        [](const Worker& w) { return !w.ended; }));
}

void DownloadMgr::WorkerLoop(Worker* self) {
  std::unique_lock lock(_lock);
  for (;;) {
    std::shared_ptr<DownloadFileMac> mac = TakeNextLocked(lock);
    if (!mac) {
      self->ended = true;
      return;
    }
    // The lock is held from taking the unit until current is set, so HasPendingDownloads and
    // ClearAllDownloads cannot miss a unit between the queue and the worker.
    self->current = mac;
    busyPaths_.insert(mac->unit->savePath);
    lock.unlock();
    mac->Run();
    lock.lock();
    busyPaths_.erase(mac->unit->savePath);
    self->current.reset();
    wake_.notify_all();  // a unit for the same path may go now
    const DownloadMacState state = mac->_state;
    if (state != DownloadMacState::Complete && state != DownloadMacState::Error) {
      // Cannot happen with the states Run ends in; kept so a broken run is retried, not lost.
      engine::Log::Errorf(kTag, "Error DownloadMacState {}", DownloadMacStateName(state));
      // A unit left in current on an ended worker tells TendWorkers to put it back into the queue.
      self->current = mac;
      self->ended = true;
      return;
    }
    FinishAttemptLocked(self, mac);
  }
}

// Enters and returns with the lock held; only the waits release it. It takes the first unit in
// list order whose time has come and whose path is free, and scans afresh after each wake-up
// because the list may have changed. Null tells the worker to end.
std::shared_ptr<DownloadFileMac> DownloadMgr::TakeNextLocked(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (stopping_) return nullptr;
    // Cancelled units are not worked on again.
    std::erase_if(_readyList, [](const Waiting& w) { return w.mac->unit->isDelete.load(); });
    if (_readyList.empty()) return nullptr;
    const auto now = Clock::now();
    auto earliest = Clock::time_point::max();
    for (auto it = _readyList.begin(); it != _readyList.end(); ++it) {
      // A busy path does not count towards `earliest`: its release is announced by the notify_all
      // in WorkerLoop, not by the clock.
      if (busyPaths_.count(it->mac->unit->savePath)) continue;
      if (it->readyAt <= now) {
        auto mac = std::move(it->mac);
        _readyList.erase(it);
        return mac;
      }
      earliest = std::min(earliest, it->readyAt);
    }
    // Everything waits for its retry time or for a path another worker holds.
    if (earliest == Clock::time_point::max()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, earliest);
    }
  }
}

void DownloadMgr::FinishAttemptLocked(Worker* self, const std::shared_ptr<DownloadFileMac>& mac) {
  if (mac->unit->isDelete) return;
  if (mac->_state == DownloadMacState::Complete) {
    _completeList.push_back(mac);
    return;
  }
  _readyList.push_back({mac, Clock::now() + options_.retryDelay(mac->_tryCount)});
  // The message is copied because the next attempt may change _error before the main thread
  // delivers it.
  if (IsErrorReportAttempt(mac->_tryCount)) _errorList.push_back({mac, mac->_error});
}

void DownloadMgr::DeliverCompletions() {
  std::vector<std::shared_ptr<DownloadFileMac>> completed;
  {
    std::lock_guard lock(_lock);
    // Swapping the list out lets callbacks run unlocked; one that calls DownloadAsync or
    // DeleteDownload would otherwise deadlock on the mutex.
    completed.swap(_completeList);
  }
  for (const auto& mac : completed) {
    DownloadUnit& unit = *mac->unit;
    if (unit.isDelete.exchange(true)) continue;  // cancelled; else marked delivered
    // The unit is already marked, so a callback that throws is logged and the unit is not
    // delivered a second time.
    try {
      const int64_t size = mac->_allSize;
      unit.progressFun(unit, size, size);
      unit.completeFun(unit);
    } catch (const std::exception& e) {
      engine::Log::Errorf(kTag, "UpdateComplete {}", e.what());
    }
  }
}

void DownloadMgr::DeliverProgress() {
  struct Report {
    std::shared_ptr<DownloadFileMac> mac;
    int64_t cur;
    int64_t all;
  };
  std::vector<Report> reports;
  {
    std::lock_guard lock(_lock);
    for (const Worker& worker : _runningList) {
      if (!worker.current || worker.current->unit->isDelete) continue;
      const int64_t all = worker.current->_allSize;
      if (all > 0) reports.push_back({worker.current, worker.current->_curSize, all});
    }
  }
  for (const Report& report : reports) {
    DownloadUnit& unit = *report.mac->unit;
    // Checked again, because an earlier callback in this loop may have cancelled the unit.
    if (unit.isDelete) continue;
    try {
      unit.progressFun(unit, report.cur, report.all);
    } catch (const std::exception& e) {
      engine::Log::Errorf(kTag, "UpdateProgress {}", e.what());
    }
  }
}

void DownloadMgr::DeliverErrors() {
  std::vector<PendingError> errors;
  {
    std::lock_guard lock(_lock);
    errors.swap(_errorList);
  }
  for (const PendingError& pending : errors) {
    DownloadUnit& unit = *pending.mac->unit;
    if (unit.isDelete) continue;
    try {
      unit.errorFun(unit, pending.message);
    } catch (const std::exception& e) {
      engine::Log::Errorf(kTag, "UpdateError {}", e.what());
    }
  }
}

void DownloadMgr::TendWorkers() {
  bool wantsWorkers = false;
  {
    std::lock_guard lock(_lock);
    wantsWorkers = WantsWorkersLocked();
  }
  // Asked outside the lock, and only when a worker would be started: the answer may cost a probe.
  const bool mayStart = wantsWorkers && options_.isNetworkReachable && options_.isNetworkReachable();
  std::list<Worker> ended;
  {
    std::lock_guard lock(_lock);
    for (auto it = _runningList.begin(); it != _runningList.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      if (it->current && !it->current->unit->isDelete) _readyList.push_back({it->current, Clock::now()});
      it->current.reset();
      // Taken before the splice, after which `it` belongs to the other list.
      auto next = std::next(it);
      ended.splice(ended.end(), _runningList, it);
      it = next;
    }
    // Comes after the requeueing above, so those units count towards the workers wanted.
    if (mayStart) StartWorkersLocked();
  }
  for (Worker& worker : ended) worker.thread.join();
}

// Counts the units an ended worker left behind, which go back into the queue first.
bool DownloadMgr::WantsWorkersLocked() const {
  int live = 0;
  size_t waiting = _readyList.size();
  for (const Worker& worker : _runningList) {
    if (!worker.ended) {
      ++live;
    } else if (worker.current && !worker.current->unit->isDelete) {
      ++waiting;
    }
  }
  return live < options_.maxThreads && live < static_cast<int>(waiting);
}

void DownloadMgr::StartWorkersLocked() {
  int live = LiveWorkersLocked();
  // With a limit of 20, one live worker and three queued units, two workers start. Busy workers
  // count as live, so five of them and three queued units start none.
  const int wanted = std::min<int>(options_.maxThreads, static_cast<int>(_readyList.size()));
  for (; live < wanted; ++live) {
    _runningList.emplace_back();
    Worker* worker = &_runningList.back();
    worker->thread = std::thread([this, worker] { WorkerLoop(worker); });
  }
}
