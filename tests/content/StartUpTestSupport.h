#pragma once
// Pieces of the start-up tests: a content server whose files and faults a test sets, and a
// socket that takes connections and never answers.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackContent.h"
#include "engine/app/Engine.h"

// Frames of `frame` seconds until `done` or `maxSeconds` of game time. Paced, game time never runs
// ahead of the wall clock, so a real server's latency counts as it would for a player. Notes the
// longest frame's wall time in `longestFrame` when given.
inline bool StepFrames(engine::Engine& engine, const std::function<bool()>& done, double maxSeconds, bool paced,
                       double* longestFrame = nullptr, double frame = 1.0 / 60.0) {
  using Clock = std::chrono::steady_clock;
  const auto wallStart = Clock::now();
  const double gameStart = engine.time().time();
  while (engine.time().time() - gameStart < maxSeconds) {
    if (paced) {
      const double ahead = engine.time().time() + frame - gameStart -
                           std::chrono::duration<double>(Clock::now() - wallStart).count();
      if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }
    const auto start = Clock::now();
    engine.Frame(frame);
    if (longestFrame)
      *longestFrame = std::max(*longestFrame, std::chrono::duration<double>(Clock::now() - start).count());
    if (done()) return true;
  }
  return false;
}

class StartUpContentServer {
 public:
  StartUpContentServer() {
    loopback_.server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      requests_.push_back(req.method + " " + req.path);
      if (failing_.count(req.path)) {
        res.status = 500;
        return;
      }
      const auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    loopback_.Start();
  }

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(loopback_.port); }
  void Put(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex_);
    files_[path] = body;
  }
  void Fail(const std::string& path, bool fail) {
    std::lock_guard lock(mutex_);
    if (fail) {
      failing_.insert(path);
    } else {
      failing_.erase(path);
    }
  }
  // Requests (HEAD or GET) that reached `path`.
  int Count(const std::string& path) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(), [&](const std::string& r) {
      return r.substr(r.find(' ') + 1) == path;
    }));
  }

 private:
  LoopbackContent loopback_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::set<std::string> failing_;
  std::vector<std::string> requests_;
};

// A loopback socket that listens and never accepts: the kernel completes the handshake, so
// clients connect and then wait for an answer that never comes.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t length = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};
