/*
 * Serves reads from a request held in memory and appends writes to the answer.
 */
#include "BufferedExchange.h"

#include <algorithm>
#include <cstring>

namespace game_server {

// The request is kept by reference, so the caller's string must outlive this object.
BufferedExchange::BufferedExchange(const std::string& request, std::string remoteIp, int remotePort)
    : request_(request), remoteIp_(std::move(remoteIp)), remotePort_(remotePort) {}

// Ten bytes read in eights give 8, then 2, then 0 at the end.
ssize_t BufferedExchange::read(char* ptr, size_t size) {
  const size_t n = std::min(size, request_.size() - offset_);
  std::memcpy(ptr, request_.data() + offset_, n);
  offset_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t BufferedExchange::write(const char* ptr, size_t size) {
  answer_.append(ptr, size);
  return static_cast<ssize_t>(size);
}

void BufferedExchange::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = remoteIp_;
  port = remotePort_;
}

void BufferedExchange::get_local_ip_and_port(std::string& ip, int& port) const {
  ip.clear();
  port = 0;
}

}  // namespace game_server
