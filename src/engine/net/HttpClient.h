#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace engine {

// Asynchronous HTTP: requests run on one network thread (libcurl's multi interface, so any number
// run at once); their progress and completions are delivered by Poll() on the thread that calls
// it, the main thread in the frame loop. A cancelled request never calls back, and neither does
// one still running when the client is destroyed.
class HttpClient {
 public:
  using RequestId = uint64_t;
  using Completion = std::function<void(const HttpResponse&)>;
  // (bytes received, total or -1)
  using Progress = std::function<void(int64_t received, int64_t total)>;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  RequestId Send(HttpRequest request, Completion done, Progress progress = {});
  void Cancel(RequestId id);
  // Progress of running requests, then completions of ended ones, in the order they ended.
  void Poll();
  // Requests sent whose completion has not been delivered (or cancelled) yet.
  size_t pending() const { return callers_.size(); }

 private:
  struct Counters {
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> total{-1};
  };
  struct Job;
  struct Caller {
    Completion done;
    Progress progress;
    std::shared_ptr<Counters> counters;
    int64_t reported = 0;  // progress is reported once bytes arrive
  };

  void EnsureThread();
  void RunNetworkThread();
  void StartJobs(std::vector<std::unique_ptr<Job>>& jobs);
  void FinishJob(RequestId id, HttpResponse response);

  // Main thread only.
  std::unordered_map<RequestId, Caller> callers_;
  RequestId nextId_ = 1;

  // Shared with the network thread, under mutex_.
  std::mutex mutex_;
  std::vector<std::unique_ptr<Job>> toStart_;
  std::unordered_set<RequestId> toCancel_;
  std::deque<std::pair<RequestId, HttpResponse>> finished_;
  bool stopping_ = false;

  void* multi_ = nullptr;  // CURLM*, owned by the network thread once it runs
  std::thread thread_;
};

}  // namespace engine
