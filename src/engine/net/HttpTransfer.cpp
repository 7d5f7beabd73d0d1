/*
 * Runs one exchange to its end by looping on a curl multi handle that the calling thread keeps
 * between calls. Each round lets curl work, collects a finished result, looks at the cancel flag
 * and then the time-outs, and only then waits. A result that is already there therefore wins over
 * a cancel or time-out noticed in the same round.
 */
#include "engine/net/HttpTransfer.h"

#include "engine/net/CurlTransfer.h"

namespace engine {

namespace {

// How often a blocked exchange looks at its cancel flag and our time-outs.
constexpr int kPollMilliseconds = 20;

struct ThreadMulti {
  CURLM* multi = nullptr;
  CURLM* Get() {
    if (!multi) {
      CurlTransfer::GlobalInit();
      multi = curl_multi_init();
    }
    return multi;
  }
  void Release() {
    if (multi) curl_multi_cleanup(multi);
    // Null makes the next Get() create a fresh handle, so the thread can go on making requests
    // after a release.
    multi = nullptr;
  }
  ~ThreadMulti() { Release(); }
};

// A curl multi handle must not be used by two threads at once, hence one per thread.
thread_local ThreadMulti t_multi;

CURLM* MultiOfThisThread() { return t_multi.Get(); }

}  // namespace

HttpResponse HttpTransfer::Perform(const HttpRequest& request, HttpBodySink* sink,
                                   const std::atomic<bool>* cancel) {
  CurlTransfer transfer(request, sink);
  if (!transfer.setupError().empty()) {
    HttpResponse failed;
    failed.error = transfer.setupError();
    return failed;
  }
  CURLM* multi = MultiOfThisThread();
  curl_multi_add_handle(multi, transfer.easy());
  HttpResponse response;
  for (;;) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    bool done = false;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == transfer.easy()) {
        response = transfer.Finish(msg->data.result);
        done = true;
      }
    }
    if (done) break;
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      response = transfer.Abandon("cancelled", true, false);
      break;
    }
    if (auto timeout = transfer.CheckTimeouts(std::chrono::steady_clock::now())) {
      response = transfer.Abandon(*timeout, false, true);
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  // The multi handle outlives the local `transfer`, so the easy handle is detached on every way
  // out of the loop.
  curl_multi_remove_handle(multi, transfer.easy());
  return response;
}

void HttpTransfer::ReleaseThreadConnections() { t_multi.Release(); }

}  // namespace engine
