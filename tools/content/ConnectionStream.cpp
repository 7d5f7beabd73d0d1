/*
 * Feeds the HTTP library from one socket through a read buffer, polling before each recv or send
 * in steps that also notice a stopping server. Reads share one deadline, set by WaitForRequest for
 * the idle wait and then by StartRequest for the request itself, while each write gets a fresh
 * timeout. Bytes left over from one request stay in the buffer, so one object has to serve the
 * connection for its whole life.
 */
#include "ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace content_tool {

namespace {
constexpr size_t kReadBlock = 16 * 1024;
// How often a waiting connection looks whether the server is stopping.
constexpr std::chrono::milliseconds kStep{100};

// An address family other than IPv4 and IPv6 gives an empty ip and leaves port as it was.
void Address(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  ip = text;
}
}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, std::function<bool()> serving, std::chrono::milliseconds writeTimeout)
    : sock_(sock), serving_(std::move(serving)), writeTimeout_(writeTimeout) {}

bool ConnectionStream::WaitFor(short events, Clock::time_point until) const {
  while (serving_()) {
    const auto now = Clock::now();
    if (now >= until) return false;
    const auto step = std::min<Clock::duration>(until - now, kStep);
    pollfd p{sock_, events, 0};
    // The cast drops fractions of a millisecond, so one is added: with 0.4 ms left poll waits 1 ms
    // instead of spinning with a timeout of 0.
    const int n = ::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(step).count()) + 1);
    // A hang-up or socket error counts as ready too, so the recv or send that follows gets to
    // report it.
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

bool ConnectionStream::Fill() {
  if (offset_ < buffer_.size()) return true;
  if (!WaitFor(POLLIN, deadline_)) return false;
  buffer_.resize(kReadBlock);
  offset_ = 0;
  const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
  // A closed peer or an error empties the buffer again; otherwise the next call would take the
  // resized block's zero bytes for received data.
  buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return n > 0;
}

bool ConnectionStream::WaitForRequest(std::chrono::milliseconds idle) {
  if (offset_ < buffer_.size()) return true;  // a pipelined request is already here
  deadline_ = Clock::now() + idle;
  return Fill();
}

bool ConnectionStream::is_readable() const {
  return offset_ < buffer_.size() || WaitFor(POLLIN, deadline_);
}

bool ConnectionStream::is_writable() const { return WaitFor(POLLOUT, Clock::now() + writeTimeout_); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (!Fill()) return -1;
  const size_t n = std::min(size, buffer_.size() - offset_);
  std::memcpy(ptr, buffer_.data() + offset_, n);
  offset_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  // MSG_NOSIGNAL turns a write to a closed peer into an error result; SIGPIPE would end the
  // process by default. Fewer than `size` bytes may be sent.
  return ::send(sock_, ptr, size, MSG_NOSIGNAL);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) Address(addr, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) Address(addr, ip, port);
}

}  // namespace content_tool
