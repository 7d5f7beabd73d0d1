#pragma once
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>

namespace content_tool {

// One accepted connection as the HTTP library's stream, with what the library's own lacks: a
// deadline for reading each request (a client sending one header line every few seconds is cut
// off), reads that stop when the server stops, and a read buffer that keeps the bytes of
// pipelined requests for the next one.
class ConnectionStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;
  ConnectionStream(socket_t sock, std::function<bool()> serving, std::chrono::milliseconds writeTimeout);

  // Waits up to `idle` for the next request's first byte; false when none comes or the server stops.
  bool WaitForRequest(std::chrono::milliseconds idle);
  // Reads of the request that starts now must end within `limit`.
  void StartRequest(std::chrono::milliseconds limit) { deadline_ = Clock::now() + limit; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // Polls for `events` until `until`, in short steps so a stopping server is noticed.
  bool WaitFor(short events, Clock::time_point until) const;
  bool Fill();

  socket_t sock_;
  std::function<bool()> serving_;
  std::chrono::milliseconds writeTimeout_;
  Clock::time_point deadline_ = Clock::now();
  std::string buffer_;
  size_t offset_ = 0;
};

}  // namespace content_tool
