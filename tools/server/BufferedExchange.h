#pragma once
#include <httplib.h>

#include <string>

namespace game_server {

// One whole request already received, as the HTTP library's stream: reads come from its bytes,
// the answer is collected in memory. The library never waits on a client's socket, so a slow or
// silent client cannot hold a request thread.
class BufferedExchange : public httplib::Stream {
 public:
  BufferedExchange(const std::string& request, std::string remoteIp, int remotePort);

  bool is_readable() const override { return offset_ < request_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string& answer() { return answer_; }

 private:
  const std::string& request_;
  size_t offset_ = 0;
  std::string remoteIp_;
  int remotePort_;
  std::string answer_;
};

}  // namespace game_server
