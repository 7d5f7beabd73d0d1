/*
 * Starts a child with its standard output on a pipe and gathers what arrives. While the pipe is
 * open, Run alternates between checking its limits and a short poll, so a silent child does not
 * hold up cancellation or the timeout. Once started, the child is waited for on both ways out of
 * the loop, ended or killed.
 */
#include "engine/device/ProcessOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "engine/io/Log.h"

extern char** environ;

namespace engine {

namespace {
constexpr int kPollMs = 50;

// Reads what is there; false at the end of the output or on an error.
bool ReadSome(int fd, std::string& out) {
  char buffer[8192];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // Zero bytes mean that the writers have closed the pipe; an interrupted read or one without data
  // yet only means try again.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}
}  // namespace

ProcessOutput::Result ProcessOutput::Run(const std::vector<std::string>& argv, double timeoutSeconds,
                                         const std::atomic<bool>* cancel, size_t maxBytes) {
  Result result;
  if (argv.empty()) return result;
  // Every array the child needs is made before the spawn.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copy made on descriptor 1
  // does not inherit the flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end is closed next: while it stayed open, the read would never see the end
  // of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    Log::Warnf("Process", "cannot start {}: {}", argv[0], std::system_category().message(spawned));
    return result;
  }
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  bool open = true;
  while (open) {
    // The size is checked before a read, so the output can pass maxBytes by up to one buffer of
    // 8192 bytes; the excess is cut off below.
    if ((cancel && cancel->load()) || std::chrono::steady_clock::now() > deadline || result.out.size() > maxBytes) {
      result.killed = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    if (ready > 0) open = ReadSome(pipeFds[0], result.out);
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that was killed here or ended by a signal keeps the exit code -1.
  if (!result.killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (result.out.size() > maxBytes) result.out.resize(maxBytes);
  return result;
}

std::filesystem::path ProcessOutput::SelfExecutable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace engine
