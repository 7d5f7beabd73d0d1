#pragma once
// Shared pieces of the download tests: a scratch folder, test bodies, a bounded frame loop.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "content/DownloadMgr.h"

class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    // On tmpfs when there is one: the fsync before each rename is then free.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path();
    path_ = base /
            ("temposight-dl-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A loopback port nothing listens on (bound, then closed).
inline int UnusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

inline std::string PatternBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string body(size, '\0');
  for (char& c : body) c = static_cast<char>(gen() & 0xff);
  return body;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteWhole(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Fast retries and short time-outs, so a failing case takes milliseconds.
inline DownloadMgr::Options FastOptions() {
  DownloadMgr::Options options;
  options.timeouts.request = std::chrono::milliseconds(2000);
  options.timeouts.readWrite = std::chrono::milliseconds(1000);
  options.retryDelay = [](int) { return std::chrono::milliseconds(0); };
  // The loopback test servers are always there; the content server setting names none of them.
  options.isNetworkReachable = [] { return true; };
  return options;
}

// Calls Update once per "frame" (1 ms apart) until `done` or about `seconds` passed.
inline bool UpdateUntil(DownloadMgr& mgr, const std::function<bool()>& done, double seconds = 5.0) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < limit) {
    mgr.Update();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline void UpdateFrames(DownloadMgr& mgr, int frames) {
  for (int i = 0; i < frames; ++i) {
    mgr.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// What a unit's callbacks reported, all seen on the main thread.
struct UnitRecord {
  int completes = 0;
  int progressCalls = 0;
  int64_t lastCur = -1;
  int64_t lastAll = -1;
  std::vector<std::string> errors;
  bool offMainThread = false;

  int calls() const { return completes + progressCalls + static_cast<int>(errors.size()); }

  void Attach(DownloadUnit& unit) {
    const auto mainThread = std::this_thread::get_id();
    unit.completeFun += [this, mainThread](DownloadUnit&) {
      offMainThread |= std::this_thread::get_id() != mainThread;
      ++completes;
    };
    unit.progressFun += [this, mainThread](DownloadUnit&, int64_t cur, int64_t all) {
      offMainThread |= std::this_thread::get_id() != mainThread;
      ++progressCalls;
      lastCur = cur;
      lastAll = all;
    };
    unit.errorFun += [this, mainThread](DownloadUnit&, const std::string& message) {
      offMainThread |= std::this_thread::get_id() != mainThread;
      errors.push_back(message);
    };
  }
};

inline std::shared_ptr<DownloadUnit> MakeUnit(const std::string& url, const std::string& savePath,
                                              const std::string& md5 = {}) {
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = std::filesystem::path(savePath).filename().string();
  unit->downUrl = url;
  unit->savePath = savePath;
  unit->md5 = md5;
  return unit;
}
