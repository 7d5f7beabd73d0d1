#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// A temposight-server child process on the loopback. Started with "--port 0"; the port is read
// from its first line of output.
class ServerProcess {
 public:
  // The build's server; a program outside the test suite (a benchmark) sets the path first.
  static std::string& BinaryPath() {
#ifdef TEMPOSIGHT_BINARY_DIR
    static std::string path = std::string(TEMPOSIGHT_BINARY_DIR) + "/tools/server/temposight-server";
#else
    static std::string path = "tools/server/temposight-server";
#endif
    return path;
  }

  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { Stop(); }

  // False (with the reason in error()) when the process did not come up.
  bool Start(const std::string& db, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {BinaryPath(), "--db", db, "--port", "0", "--host", "127.0.0.1"};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (pipe(out) != 0) return Fail("pipe failed");
    // Made before the fork: a child that allocates before exec can deadlock on another thread's lock.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[512] = {};
    const bool gotLine = stream && fgets(line, sizeof line, stream);
    if (stream) fclose(stream);
    const std::string text = gotLine ? line : "";
    const size_t colon = text.rfind(':', text.find(" ("));
    if (!gotLine || colon == std::string::npos) {
      Stop();
      return Fail("server did not start: " + text);
    }
    port_ = std::stoi(text.substr(colon + 1));
    firstLine_ = text;
    return true;
  }
  // Sends `signal` and reaps the process.
  void Signal(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  void Kill() { Signal(SIGKILL); }
  void Stop() { Signal(SIGTERM); }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& error() const { return error_; }
  // The server's first line of output (its addresses).
  const std::string& firstLine() const { return firstLine_; }

 private:
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
  std::string firstLine_;
};
