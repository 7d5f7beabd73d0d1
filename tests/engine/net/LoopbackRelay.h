#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP relay on the loopback in front of a real server, for the network's faults: it passes
// bytes both ways until told to cut every connection at once (as a lost link does, without a
// closing handshake) or to refuse new ones for a while.
class LoopbackRelay {
 public:
  explicit LoopbackRelay(int targetPort) : target_(targetPort) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listen_, 16) != 0) return;
    socklen_t size = sizeof at;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    if (pipe(wake_) != 0) return;
    thread_ = std::thread([this] { Loop(); });
  }
  ~LoopbackRelay() {
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    for (const Pair& p : pairs_) CloseBoth(p);
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
  }
  LoopbackRelay(const LoopbackRelay&) = delete;
  LoopbackRelay& operator=(const LoopbackRelay&) = delete;

  int port() const { return port_; }
  // Ends every connection now.
  void Cut() {
    cut_ = true;
    Wake();
  }
  // While set, a new connection is closed as soon as it is taken.
  void Refuse(bool refuse) { refuse_ = refuse; }
  // Cuts every connection once, right after `text` has passed from the server to its client.
  void CutOnceAfter(const std::string& text) {
    std::lock_guard lock(mutex_);
    cutAfter_ = text;
  }
  bool cutDone() const { return cutDone_; }
  int accepted() const { return accepted_; }

 private:
  struct Pair {
    int client;
    int server;
  };

  void Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
  }
  static void CloseBoth(const Pair& p) {
    shutdown(p.client, SHUT_RDWR);
    shutdown(p.server, SHUT_RDWR);
    close(p.client);
    close(p.server);
  }
  int Dial() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(target_));
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  // Copies what is waiting on `from` to `to`; false when the connection is over.
  bool Pass(int from, int to, bool fromServer) {
    char buffer[16384];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    if (fromServer) Watch(std::string(buffer, static_cast<size_t>(n)));
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
    return true;
  }

  void Loop() {
    while (!stop_) {
      if (cut_.exchange(false)) {
        for (const Pair& p : pairs_) CloseBoth(p);
        pairs_.clear();
      }
      std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      for (const Pair& p : pairs_) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 1000) <= 0) continue;
      const size_t polled = pairs_.size();
      if (fds[1].revents) {
        char drain[64];
        [[maybe_unused]] const ssize_t n = read(wake_[0], drain, sizeof drain);
      }
      if (fds[0].revents & POLLIN) {
        const int client = accept(listen_, nullptr, nullptr);
        if (client >= 0) {
          ++accepted_;
          const int server = refuse_ ? -1 : Dial();
          if (server < 0) {
            close(client);
          } else {
            pairs_.push_back({client, server});
          }
        }
      }
      std::vector<Pair> kept(pairs_.begin() + static_cast<std::ptrdiff_t>(polled), pairs_.end());
      for (size_t i = 0; i < polled; ++i) {
        const pollfd& c = fds[2 + 2 * i];
        const pollfd& s = fds[3 + 2 * i];
        bool alive = true;
        if (c.revents) alive = Pass(c.fd, s.fd, false);
        if (alive && s.revents) alive = Pass(s.fd, c.fd, true);
        if (alive) {
          kept.push_back(pairs_[i]);
        } else {
          CloseBoth(pairs_[i]);
        }
      }
      pairs_ = std::move(kept);
    }
  }

  // The server's bytes are looked at with the end of what came before, so that the text may be
  // split across reads.
  void Watch(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    if (cutAfter_.empty()) return;
    seen_ += bytes;
    if (seen_.find(cutAfter_) != std::string::npos) {
      cutAfter_.clear();
      seen_.clear();
      cutDone_ = true;
      cut_ = true;
      return;
    }
    if (seen_.size() > cutAfter_.size()) seen_.erase(0, seen_.size() - cutAfter_.size());
  }

  int target_;
  int listen_ = -1;
  std::mutex mutex_;
  std::string cutAfter_;
  std::string seen_;
  std::atomic<bool> cutDone_{false};
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<bool> refuse_{false};
  std::atomic<int> accepted_{0};
  std::vector<Pair> pairs_;
  std::thread thread_;
};
