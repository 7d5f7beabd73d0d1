/*
 * Runs one child program through pipe, fork and exec, and gathers what it prints. Start launches
 * the child and a reader thread; ReadOutput fills lines_ and at the end sets outputEnded_, and
 * WaitForLine sleeps on g_changed until one of them settles its question. Stop ends and reaps the
 * child, then joins the reader, after which Start may be used again. lines_ and outputEnded_ are
 * shared between threads, so they are touched under g_mutex.
 */
#include "engine/device/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "engine/io/Log.h"

namespace engine {

namespace {
// One lock and signal for every server's output; a handful of servers at most.
std::mutex g_mutex;
std::condition_variable g_changed;
// WaitForLine sees just the first 64 lines of a run, so the awaited text must come among them;
// later lines still reach the log.
constexpr size_t kMaxKeptLines = 64;
}  // namespace

ServerProcess::ServerProcess(std::string tag, std::vector<std::string> argv)
    : tag_(std::move(tag)), argv_(std::move(argv)) {}

ServerProcess::~ServerProcess() { Stop(); }

bool ServerProcess::Start() {
  if (pid_ > 0 || argv_.empty()) return false;
  // Everything the child needs exists before the fork: it may run no allocator, only exec.
  std::vector<char*> args;
  for (auto& a : argv_) args.push_back(a.data());
  args.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    Log::Warn(tag_, "cannot start " + argv_[0] + ": no pipe");
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Ends with this process however it ends (the fork runs on the main thread, which lives to
    // the end).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come; a changed
    // parent id shows it.
    if (getppid() != parent) _exit(0);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  // The reader meets end of file only once every write end is closed, so this process gives up its
  // own.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    Log::Warn(tag_, "cannot start " + argv_[0]);
    return false;
  }
  pid_ = pid;
  {
    // Cleared before the new reader starts, so that WaitForLine cannot match a line of an earlier
    // run.
    std::lock_guard lock(g_mutex);
    lines_.clear();
    outputEnded_ = false;
  }
  reader_ = std::thread([this, fd = fds[0]] { ReadOutput(fd); });
  Log::Info(tag_, "started " + argv_[0] + " (pid " + std::to_string(pid) + ")");
  return true;
}

void ServerProcess::ReadOutput(int fd) {
  std::string pending;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n <= 0) continue;
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    // A block may end in the middle of a line: "rea" waits in pending until "dy" and its newline
    // arrive, then "ready" is stored.
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      Log::Debug(tag_, line);
      std::lock_guard lock(g_mutex);
      if (lines_.size() < kMaxKeptLines) lines_.push_back(line);
      g_changed.notify_all();
    }
  }
  close(fd);
  if (!pending.empty()) Log::Debug(tag_, pending);
  std::lock_guard lock(g_mutex);
  outputEnded_ = true;
  g_changed.notify_all();
}

bool ServerProcess::WaitForLine(const std::string& text, std::chrono::milliseconds limit) {
  if (pid_ <= 0) return false;
  std::unique_lock lock(g_mutex);
  const bool seen = g_changed.wait_for(lock, limit, [&] {
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return outputEnded_;
  });
  // False means the time ran out. True may also mean that the output ended, so the lines are
  // searched once more.
  if (!seen) return false;
  for (const auto& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void ServerProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      Log::Warn(tag_, argv_[0] + " did not stop in time; killed");
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    Log::Info(tag_, "stopped " + argv_[0]);
    pid_ = -1;
  }
  // The reader uses this object's members, so it must be finished before they are destroyed.
  if (reader_.joinable()) reader_.join();
}

}  // namespace engine
