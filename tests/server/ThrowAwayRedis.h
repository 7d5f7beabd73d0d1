#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "LoopbackPort.h"

// A redis-server child process of the test's own, on a free loopback port, keeping nothing on
// disk, stopped at the end.
class ThrowAwayRedis {
 public:
  static constexpr const char* kBinary = "/usr/bin/redis-server";

  ThrowAwayRedis() = default;
  ThrowAwayRedis(const ThrowAwayRedis&) = delete;
  ThrowAwayRedis& operator=(const ThrowAwayRedis&) = delete;
  ~ThrowAwayRedis() { Stop(); }

  // False, with the reason in why(), when Redis is missing or does not start here.
  bool Start() {
    if (access(kBinary, X_OK) != 0) return Fail("redis-server is not installed");
    port_ = LoopbackPort::Free();
    pid_ = Spawn({kBinary, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                  "--daemonize", "no", "--logfile", ""});
    if (pid_ <= 0) return Fail("cannot start redis-server");
    if (!LoopbackPort::Await(port_)) {
      Stop();
      return Fail("redis-server did not listen on port " + std::to_string(port_));
    }
    return true;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& why() const { return why_; }

  // Starts a program with its output discarded; its process id, or -1.
  static pid_t Spawn(std::vector<std::string> args) {
    // Made before the fork: a child that allocates before exec can deadlock on another thread's lock.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

 private:
  bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string why_;
};
