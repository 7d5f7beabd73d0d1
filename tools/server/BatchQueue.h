#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace game_server {

// Jobs for a few workers that take them in batches: whatever arrived while a worker was busy goes
// into its next batch, so a store can commit many writes with one sync. Not bounded: every caller
// waits for its own job, so the jobs queued are at most the callers waiting.
template <typename Job>
class BatchQueue {
 public:
  // False once stopping: the job is handed back untouched.
  bool Push(Job& job) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
  }

  // Waits for a job; takes it and those behind it, up to `maxJobs`, oldest first. Empty only once
  // stopping and drained.
  std::vector<Job> TakeBatch(size_t maxJobs) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    const size_t count = std::min(jobs_.size(), std::max<size_t>(1, maxJobs));
    std::vector<Job> batch;
    batch.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      batch.push_back(std::move(jobs_.front()));
      jobs_.pop_front();
    }
    // Another worker may take what this batch left.
    if (!jobs_.empty()) ready_.notify_one();
    return batch;
  }

  // Refuses new jobs; the workers still get those queued.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
};

}  // namespace game_server
