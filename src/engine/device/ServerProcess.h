#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// A helper program that runs beside this one for as long as the object lives: started from an
// argument vector (no shell), ready once its output shows a given text, stopped with SIGTERM (then
// SIGKILL) when the object goes. The kernel also stops it when this process dies without cleaning
// up. Its standard output and error go to the log file, line by line, under its tag.
class ServerProcess {
 public:
  ServerProcess(std::string tag, std::vector<std::string> argv);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the program; false (and a log line) when it cannot be started.
  bool Start();
  // Blocks until a line of its output contains `text`, the program exits, or `limit` passes.
  bool WaitForLine(const std::string& text, std::chrono::milliseconds limit);
  // SIGTERM, up to `grace` for the program to end, then SIGKILL; reaps it. Called by the destructor.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  void ReadOutput(int fd);

  std::string tag_;
  std::vector<std::string> argv_;
  pid_t pid_ = -1;
  std::thread reader_;
  // Guarded by mutex_ (in the source): lines seen so far and whether the output has ended.
  std::vector<std::string> lines_;
  bool outputEnded_ = false;
};

}  // namespace engine
