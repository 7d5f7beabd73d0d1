#pragma once
// A file server on 127.0.0.1 for download tests, with faults a test can switch on.
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string range;    // the Range header, empty when none
  std::string ifRange;  // the If-Range header, empty when none
};

class DownloadTestServer {
 public:
  // Faults; set before the requests they should affect.
  std::atomic<bool> failGets{false};        // GET answers 500, HEAD still answers
  std::atomic<bool> ignoreRange{false};     // 200 with the whole body to a range request
  std::atomic<bool> noContentLength{false}; // chunked answers (HEAD too), ranges ignored
  std::atomic<bool> refuseHead{false};      // HEAD answers 405
  std::atomic<int> dropGets{0};             // this many GETs are cut after `dropAfterBytes`
  std::atomic<size_t> dropAfterBytes{0};
  std::atomic<bool> gateGets{false};        // GETs wait in the handler until Release()
  std::atomic<size_t> stallAfterBytes{0};   // bodies from offset 0 stop here until Release()
  std::atomic<int> getDelayMs{0};           // every GET takes this long in the handler
  std::atomic<bool> etags{false};           // answers carry "vN" ETags (N counts Put) and honour If-Range

  DownloadTestServer() {
    // Kept-alive connections hold a pool thread each; 20 workers must never queue behind them.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Headers and body go out in separate writes; without this each answer waits for a
    // delayed ACK.
    server_.set_tcp_nodelay(true);
    // stop() waits for idle kept-alive connections; keep that wait short.
    server_.set_keep_alive_timeout(1);
    // The library's listen backlog is 5; 20 workers connecting at once would lose SYNs and wait
    // a second for the retransmit. Note the socket to widen the backlog after binding.
    server_.set_socket_options([this](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listenSocket_ = sock;
    });
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      requests_.push_back({req.method, req.path, req.get_header_value("Range"), req.get_header_value("If-Range")});
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost, and the destructor would wait forever.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~DownloadTestServer() {
    ReleaseAll();
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void Put(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(body);
    ++versions_[path];
  }
  std::vector<RecordedRequest> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int Count(const std::string& method) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [&](const RecordedRequest& r) { return r.method == method; }));
  }
  int maxConcurrentGets() const { return maxActive_; }
  int arrivedGets() {
    std::lock_guard lock(gateMutex_);
    return arrived_;
  }

  // Lets gated GETs through, one per call, in arrival order.
  void ReleaseOne() {
    std::lock_guard lock(gateMutex_);
    ++released_;
    gate_.notify_all();
  }
  void ReleaseAll() {
    std::lock_guard lock(gateMutex_);
    released_ = 1 << 30;
    gate_.notify_all();
  }
  // Waits (bounded) until `n` GETs have reached the handler.
  bool WaitForArrivedGets(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(gateMutex_);
    return gate_.wait_for(lock, limit, [&] { return arrived_ >= n; });
  }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    const bool isGet = req.method == "GET";
    if (!isGet && refuseHead) {
      res.status = 405;
      return;
    }
    std::string body;
    std::string etag;
    {
      std::lock_guard lock(mutex_);
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      body = it->second;
      etag = "\"v" + std::to_string(versions_[req.path]) + "\"";
    }
    if (etags) {
      res.set_header("ETag", etag);
      // A resume of another version of the file gets the whole current file.
      if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag)
        const_cast<httplib::Request&>(req).ranges.clear();
    }
    if (isGet) {
      const int active = ++active_;
      maxActive_ = std::max(maxActive_.load(), active);
      WaitAtGate();
      if (getDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(getDelayMs.load()));
      --active_;
      if (failGets) {
        res.status = 500;
        res.set_content("failing on purpose", "text/plain");
        return;
      }
    }
    if (noContentLength) {
      res.status = 200;
      res.set_chunked_content_provider("application/octet-stream",
                                       [body](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= body.size()) {
                                           sink.done();
                                           return true;
                                         }
                                         const size_t n = std::min<size_t>(4096, body.size() - offset);
                                         return sink.write(body.data() + offset, n);
                                       });
      return;
    }
    if (ignoreRange) const_cast<httplib::Request&>(req).ranges.clear();
    if (isGet && (dropGets > 0 || stallAfterBytes > 0)) {
      const bool drop = dropGets.fetch_sub(1) > 0;
      if (!drop) dropGets = 0;
      const size_t cut = drop ? dropAfterBytes.load() : body.size();
      const size_t stall = stallAfterBytes;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, body, cut, stall, sent = size_t(0)](size_t offset, size_t length,
                                                                          httplib::DataSink& sink) mutable {
                                 if (sent >= cut) return false;  // cut the connection
                                 if (stall > 0 && offset >= stall) WaitForRelease();
                                 const size_t n = std::min({length, size_t(16384), cut - sent});
                                 sent += n;
                                 return sink.write(body.data() + offset, n);
                               });
      return;
    }
    res.set_content(body, "application/octet-stream");
  }

  void WaitAtGate() {
    std::unique_lock lock(gateMutex_);
    const int ticket = ++arrived_;
    gate_.notify_all();
    if (gateGets) gate_.wait(lock, [&] { return released_ >= ticket; });
  }
  void WaitForRelease() {
    std::unique_lock lock(gateMutex_);
    gate_.wait(lock, [&] { return released_ > 0; });
  }

  httplib::Server server_;
  int port_ = 0;
  int listenSocket_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> versions_;
  std::vector<RecordedRequest> requests_;
  std::atomic<int> active_{0};
  std::atomic<int> maxActive_{0};
  std::mutex gateMutex_;
  std::condition_variable gate_;
  int arrived_ = 0;
  int released_ = 0;
};
