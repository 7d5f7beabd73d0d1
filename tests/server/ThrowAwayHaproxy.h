#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackPort.h"
#include "ThrowAwayRedis.h"

// An haproxy child process of the test's own in front of server processes on the loopback: one
// port for the HTTP API, one for the match WebSocket, each balanced round robin over the servers
// (by default one thread, so connections go to the servers in turn), stopped at the end.
class ThrowAwayHaproxy {
 public:
  static constexpr const char* kBinary = "/usr/sbin/haproxy";
  struct Backend {
    int apiPort = 0;
    int matchPort = 0;
  };

  ThrowAwayHaproxy() = default;
  ThrowAwayHaproxy(const ThrowAwayHaproxy&) = delete;
  ThrowAwayHaproxy& operator=(const ThrowAwayHaproxy&) = delete;
  ~ThrowAwayHaproxy() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  // False, with the reason in why(), when haproxy is missing or does not start here.
  bool Start(const std::filesystem::path& folder, const std::vector<Backend>& servers, int threads = 1) {
    if (access(kBinary, X_OK) != 0) return Fail("haproxy is not installed");
    apiPort_ = LoopbackPort::Free();
    matchPort_ = LoopbackPort::Free();
    std::string api, match;
    for (size_t i = 0; i < servers.size(); ++i) {
      api += "    server s" + std::to_string(i) + " 127.0.0.1:" + std::to_string(servers[i].apiPort) + "\n";
      match += "    server s" + std::to_string(i) + " 127.0.0.1:" + std::to_string(servers[i].matchPort) + "\n";
    }
    const std::filesystem::path config = folder / "haproxy.cfg";
    std::ofstream(config) << "global\n    nbthread " << threads << "\n    maxconn 9000\n"
                          << "defaults\n    mode http\n    timeout connect 5s\n    timeout client 60s\n"
                          << "    timeout server 60s\n    timeout tunnel 1h\n"
                          << "frontend api\n    bind 127.0.0.1:" << apiPort_ << "\n    default_backend api_servers\n"
                          << "frontend matches\n    bind 127.0.0.1:" << matchPort_
                          << "\n    default_backend match_servers\n"
                          << "backend api_servers\n    balance roundrobin\n" << api
                          << "backend match_servers\n    balance roundrobin\n" << match;
    pid_ = ThrowAwayRedis::Spawn({kBinary, "-db", "-f", config.string()});
    if (pid_ <= 0) return Fail("cannot start haproxy");
    if (!LoopbackPort::Await(apiPort_) || !LoopbackPort::Await(matchPort_))
      return Fail("haproxy did not listen");
    return true;
  }

  int apiPort() const { return apiPort_; }
  pid_t pid() const { return pid_; }
  int matchPort() const { return matchPort_; }
  const std::string& why() const { return why_; }

 private:
  bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }

  pid_t pid_ = -1;
  int apiPort_ = 0;
  int matchPort_ = 0;
  std::string why_;
};
