#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

// A plain TCP client for what an HTTP library will not do: connect from a chosen loopback address
// (127.0.0.0/8 is all loopback, so each test client can be another address), send a request in
// pieces or with crafted headers, hold a connection open, see whether the server closed it. Every
// wait is bounded by a guard far above what a loaded machine needs.
class RawConnection {
 public:
  using Ms = std::chrono::milliseconds;

  RawConnection() = default;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection(RawConnection&& other) noexcept : fd_(other.fd_), buffer_(std::move(other.buffer_)) { other.fd_ = -1; }
  ~RawConnection() { Close(); }

  // Connects from `source` to 127.0.0.1:port; false when the connection is not made within `guard`.
  bool Open(int port, const std::string& source = "127.0.0.1", Ms guard = Ms(10000)) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return Fail();
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS) return Fail();
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(guard.count())) != 1) return Fail();
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) return Fail();
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
  bool is_open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // False when the server has closed the connection (or the bytes cannot go out within `guard`).
  bool Send(std::string_view bytes, Ms guard = Ms(10000)) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!WaitFor(POLLOUT, until)) return false;
    }
    return true;
  }

  struct Reply {
    int status = 0;  // 0: no whole answer
    std::string head;
    std::string body;
  };
  // One answer (its head and a body of its Content-Length); status 0 when none comes within `guard`.
  Reply ReadAnswer(Ms guard = Ms(20000)) {
    const auto until = std::chrono::steady_clock::now() + guard;
    Reply reply;
    size_t headEnd = std::string::npos;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(until)) return reply;
    }
    const std::string head = buffer_.substr(0, headEnd + 4);
    const size_t length = ContentLength(head);
    while (buffer_.size() < headEnd + 4 + length) {
      if (!Fill(until)) return reply;
    }
    reply.head = head;
    reply.body = buffer_.substr(headEnd + 4, length);
    buffer_.erase(0, headEnd + 4 + length);
    reply.status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    return reply;
  }

  // True once the server has closed the connection (end of stream or reset) within `guard`; bytes
  // that arrive meanwhile are kept for ReadAnswer.
  bool ClosedByServer(Ms guard = Ms(20000)) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (true) {
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0) return true;
      if (n > 0) {
        buffer_.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) return true;
      if (!WaitFor(POLLIN, until)) return false;
    }
  }
  // True while the server has neither answered nor closed: nothing at all to read now.
  bool Untouched() const {
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    return fd_ >= 0 && buffer_.empty() && poll(&p, 1, 0) == 0;
  }

 private:
  bool Fail() {
    Close();
    return false;
  }
  bool WaitFor(short events, std::chrono::steady_clock::time_point until) const {
    const auto left = std::chrono::duration_cast<Ms>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, events, 0};
    return poll(&p, 1, static_cast<int>(left)) == 1;
  }
  bool Fill(std::chrono::steady_clock::time_point until) {
    while (true) {
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      if (!WaitFor(POLLIN, until)) return false;
    }
  }
  static size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }

  int fd_ = -1;
  std::string buffer_;
};
