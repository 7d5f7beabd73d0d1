/*
 * Runs HTTP transfers on one background thread and hands their results back to the thread that
 * calls Poll. Send registers the callbacks in callers_ and queues a Job; the network thread takes
 * it from toStart_, drives it through curl's multi handle and puts the response in finished_,
 * where Poll finds it. Callbacks stay on the caller's side; only jobs, ids and responses cross
 * over, under mutex_, besides the atomic byte counters. Removing an entry from callers_ is what
 * silences a request, whatever the network thread is still doing with it.
 */
#include "engine/net/HttpClient.h"

#include <chrono>

#include "engine/io/BinaryFile.h"
#include "engine/io/FileSystem.h"
#include "engine/net/CurlTransfer.h"

namespace engine {

namespace {

// How long the network thread sleeps at most, so our own time-outs are looked at.
constexpr int kPollMilliseconds = 50;

// Writes a body into "<saveTo>.download"; Finish moves it into place after a complete 2xx.
class SaveToFileSink : public HttpBodySink {
 public:
  // temp_ is built from saveTo_, not from the moved-from parameter, so saveTo_ must stay declared
  // first. "a/b.zip" gives "a/b.zip.download".
  explicit SaveToFileSink(std::filesystem::path saveTo)
      : saveTo_(std::move(saveTo)), temp_(saveTo_.string() + ".download") {}

  bool OnResponseHead(const HttpResponse& head) override {
    ok_ = head.status >= 200 && head.status < 300;
    if (!ok_) return true;  // keep the error body out of the file; the status tells the caller
    if (saveTo_.has_parent_path()) FileSystem::CreateDirectories(saveTo_.parent_path());
    // The file is opened for appending, so leftovers of an earlier attempt would end up in front
    // of the new body.
    FileSystem::Remove(temp_);
    file_ = BinaryFile::OpenAppend(temp_);
    if (!file_.isOpen()) error_ = file_.error();
    return file_.isOpen();
  }
  bool OnBody(const char* data, size_t length) override {
    if (!ok_) return true;
    if (file_.Append(data, length)) return true;
    error_ = file_.error();
    return false;
  }
  void Finish(HttpResponse& response) {
    // The order matters: sync only a good body, close, then rename, so that saveTo_ is replaced
    // only by flushed data. Whatever is not kept is removed, and the sink's own error replaces the
    // transfer's, which would not name the file problem.
    const bool keep = response.ok() && error_.empty() && file_.Sync();
    file_.Close();
    if (keep && !FileSystem::Rename(temp_, saveTo_)) error_ = "cannot move into " + saveTo_.string();
    if (!keep || !error_.empty()) FileSystem::Remove(temp_);
    if (!error_.empty()) response.error = error_;
  }

 private:
  std::filesystem::path saveTo_;
  std::filesystem::path temp_;
  BinaryFile file_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace

// One request as the network thread owns it. The transfer holds a raw pointer to fileSink, so it
// is declared last and destroyed first.
struct HttpClient::Job {
  RequestId id = 0;
  std::shared_ptr<Counters> counters;
  std::unique_ptr<SaveToFileSink> fileSink;
  std::unique_ptr<CurlTransfer> transfer;
};

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) {
    // Cuts the poll short so that the thread sees stopping_ at once. The multi handle may be
    // cleaned up only after the join, since the thread uses it until it ends.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    thread_.join();
  }
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// Starts the thread with the first request. multi_ is set before the thread exists, so the thread
// can read it without the lock.
void HttpClient::EnsureThread() {
  if (thread_.joinable()) return;
  CurlTransfer::GlobalInit();
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { RunNetworkThread(); });
}

HttpClient::RequestId HttpClient::Send(HttpRequest request, Completion done, Progress progress) {
  const RequestId id = nextId_++;
  auto job = std::make_unique<Job>();
  job->id = id;
  job->counters = std::make_shared<Counters>();
  if (!request.saveTo.empty()) job->fileSink = std::make_unique<SaveToFileSink>(request.saveTo);
  job->transfer = std::make_unique<CurlTransfer>(request, job->fileSink.get());
  callers_[id] = Caller{std::move(done), std::move(progress), job->counters, 0};
  EnsureThread();
  {
    std::lock_guard lock(mutex_);
    toStart_.push_back(std::move(job));
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return id;
}

void HttpClient::Cancel(RequestId id) {
  if (callers_.erase(id) == 0) return;
  {
    std::lock_guard lock(mutex_);
    toCancel_.insert(id);
  }
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpClient::Poll() {
  // Gathered first: a callback may send or cancel requests, which changes callers_.
  struct Report {
    RequestId id;
    int64_t received;
    int64_t total;
  };
  std::vector<Report> reports;
  for (auto& [id, caller] : callers_) {
    if (!caller.progress) continue;
    const int64_t received = caller.counters->received.load();
    if (received == caller.reported) continue;
    caller.reported = received;
    reports.push_back({id, received, caller.counters->total.load()});
  }
  for (const Report& report : reports) {
    auto it = callers_.find(report.id);
    if (it == callers_.end()) continue;  // cancelled by an earlier callback
    // A copy, because the callback may cancel its own request, which would destroy the stored
    // function while it runs.
    Progress progress = it->second.progress;
    progress(report.received, report.total);
  }
  std::deque<std::pair<RequestId, HttpResponse>> finished;
  {
    std::lock_guard lock(mutex_);
    // Taken out in one swap so that callbacks run without the lock; Send and Cancel lock mutex_
    // themselves and would deadlock otherwise.
    finished.swap(finished_);
  }
  for (auto& [id, response] : finished) {
    auto it = callers_.find(id);
    if (it == callers_.end()) continue;  // cancelled meanwhile
    // Moved out and erased before the call: pending() no longer counts this request inside its
    // callback, and the callback may change callers_ freely.
    Completion done = std::move(it->second.done);
    callers_.erase(it);
    if (done) done(response);
  }
}

void HttpClient::FinishJob(RequestId id, HttpResponse response) {
  std::lock_guard lock(mutex_);
  // A cancel that arrives while the transfer is ending is settled here: the response is dropped
  // and the id used up.
  if (toCancel_.erase(id)) return;
  finished_.emplace_back(id, std::move(response));
}

void HttpClient::RunNetworkThread() {
  auto* multi = static_cast<CURLM*>(multi_);
  std::unordered_map<CURL*, std::unique_ptr<Job>> running;
  for (;;) {
    std::vector<std::unique_ptr<Job>> starting;
    std::unordered_set<RequestId> cancelling;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      starting.swap(toStart_);
      // Copied, not swapped: FinishJob must still find the ids in toCancel_ to drop their
      // responses. Taken under the same lock as toStart_, so a request cancelled before it started
      // is added and removed in this same pass.
      cancelling = toCancel_;
    }
    for (auto& job : starting) {
      if (!job->transfer->setupError().empty()) {
        HttpResponse failed;
        failed.error = job->transfer->setupError();
        FinishJob(job->id, std::move(failed));
        continue;
      }
      curl_multi_add_handle(multi, job->transfer->easy());
      // std::move is only a cast here, so easy() is still read from a valid job whichever argument
      // is evaluated first.
      running.emplace(job->transfer->easy(), std::move(job));
    }
    for (auto it = running.begin(); it != running.end();) {
      if (cancelling.count(it->second->id)) {
        curl_multi_remove_handle(multi, it->first);
        HttpResponse response = it->second->transfer->Abandon("cancelled", true, false);
        if (it->second->fileSink) it->second->fileSink->Finish(response);
        FinishJob(it->second->id, std::move(response));
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    if (!cancelling.empty()) {
      // Ids left over belong to requests that had already ended.
      std::lock_guard lock(mutex_);
      for (RequestId id : cancelling) toCancel_.erase(id);
    }

    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = running.find(msg->easy_handle);
      if (it == running.end()) continue;
      // Read before the handle is removed, because removal invalidates `msg`.
      const CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi, it->first);
      HttpResponse response = it->second->transfer->Finish(code);
      if (it->second->fileSink) it->second->fileSink->Finish(response);
      FinishJob(it->second->id, std::move(response));
      running.erase(it);
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto it = running.begin(); it != running.end();) {
      Job& job = *it->second;
      // The total first: a reader that sees the new byte count also sees the total.
      job.counters->total.store(job.transfer->expected());
      job.counters->received.store(job.transfer->received());
      // Checked after the finished transfers were taken out, so one that has just completed cannot
      // be reported as timed out.
      if (auto timeout = job.transfer->CheckTimeouts(now)) {
        curl_multi_remove_handle(multi, it->first);
        HttpResponse response = job.transfer->Abandon(*timeout, false, true);
        if (job.fileSink) job.fileSink->Finish(response);
        FinishJob(job.id, std::move(response));
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    // Returns early on socket activity or a wakeup. A wakeup sent while the thread is busy
    // elsewhere makes the next poll return at once, so new jobs do not wait out the interval.
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  // Reached only when stopping. The handles leave the multi handle before `running` destroys their
  // jobs, and no completion is queued.
  for (auto& [easy, job] : running) curl_multi_remove_handle(multi, easy);
}

}  // namespace engine
