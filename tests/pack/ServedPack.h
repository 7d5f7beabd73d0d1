#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// `temposight-content serve` over the built pack, as a child process on a free loopback port.
class ServedPack {
 public:
  explicit ServedPack(const std::filesystem::path& root) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      const std::string tool = std::string(TEMPOSIGHT_BINARY_DIR) + "/tools/content/temposight-content";
      const std::string rootText = root.string();
      execl(tool.c_str(), tool.c_str(), "serve", "--root", rootText.c_str(), "--port", "0",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The first line names the address: "Serving ROOT on http://127.0.0.1:PORT/".
    std::string line;
    char c;
    while (line.size() < 4096 && read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(fds[0]);
    const auto at = line.rfind(':');
    if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 1);
  }
  ~ServedPack() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};
