/*
 * Worker threads sleep on one condition variable until TryPush adds a task or Stop sets the flag;
 * the mutex guards both the queue and that flag.
 */
#include "WorkQueue.h"

#include <algorithm>

namespace game_server {

WorkQueue::WorkQueue(size_t threads, size_t capacity) : capacity_(std::max<size_t>(1, capacity)) {
  for (size_t i = 0; i < std::max<size_t>(1, threads); ++i) threads_.emplace_back([this] { Work(); });
}

WorkQueue::~WorkQueue() { Stop(); }

bool WorkQueue::TryPush(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || tasks_.size() >= capacity_) return false;
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
  return true;
}

void WorkQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    // A later Stop, such as the destructor's after an explicit one, finds the threads joined and
    // returns.
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void WorkQueue::Work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Empty here means stopping, so queued tasks still run first.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run outside the lock, so other threads can push and take meanwhile.
    task();
  }
}

}  // namespace game_server
