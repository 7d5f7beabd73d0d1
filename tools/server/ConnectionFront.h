#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "WorkQueue.h"

namespace game_server {

struct FrontLimits {
  // A whole request, from its first byte to its last, must arrive within this time.
  std::chrono::milliseconds requestTimeout{10000};
  // A kept-alive connection without a request is closed after this time.
  std::chrono::milliseconds idleTimeout{5000};
  // An answer must be taken by the client within this time.
  std::chrono::milliseconds writeTimeout{10000};
  size_t maxConnections = 10000;
  size_t maxConnectionsPerAddress = 32;
  size_t maxHeadBytes = 16 * 1024;
  size_t maxBodyBytes = 1024 * 1024;
  // Request and answer bytes held in memory over all connections.
  size_t maxBufferedBytes = 256 * 1024 * 1024;
  size_t maxRequestsPerConnection = 1000;
  size_t threads = 32;
  size_t maxQueuedRequests = 1024;
};

// Takes connections for the HTTP library on one thread of its own (epoll): it reads each request
// whole, within its deadline, and only then hands it to a fixed pool of request threads; it writes
// the answers out itself. A slow or silent client therefore holds a socket and a few bytes, never
// a thread. It also counts connections per address and in all: past a cap a new connection is
// refused, or the longest idle one is closed to make room.
class ConnectionFront {
 public:
  struct Answer {
    std::string bytes;
    bool close = false;
  };
  // Runs on a request thread: one whole request in, its whole answer out.
  using Exchange = std::function<Answer(const std::string& request, const std::string& ip, int port, bool last)>;
  // A complete answer that refuses (the connection is closed after it).
  using Refusal = std::function<std::string(int status, const std::string& message)>;

  ConnectionFront(FrontLimits limits, Exchange exchange, Refusal refusal);
  ~ConnectionFront();
  ConnectionFront(const ConnectionFront&) = delete;
  ConnectionFront& operator=(const ConnectionFront&) = delete;

  // The bound port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); answers the requests in flight before it returns.
  bool Run();
  // Safe from any thread.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  enum class State { kIdle, kReceiving, kWorking, kWriting, kDraining };
  struct Connection {
    int fd = -1;
    uint64_t id = 0;
    std::string key;
    std::string ip;
    int port = 0;
    State state = State::kIdle;
    Clock::time_point deadline;
    Clock::time_point idleSince;
    std::string in;
    std::string out;
    size_t outOffset = 0;
    size_t drained = 0;
    size_t requests = 0;
    size_t inFlight = 0;  // request bytes a request thread holds
    bool closeAfterWrite = false;
    bool continueSent = false;
    bool closing = false;  // closed once this round of events is handled
  };
  struct Completion {
    int fd;
    uint64_t id;
    Answer answer;
  };

  void AcceptAll(Clock::time_point now);
  void Admit(int fd, Clock::time_point now);
  bool EvictLongestIdle();
  void OnReadable(Connection& c, Clock::time_point now);
  void OnWritable(Connection& c, Clock::time_point now);
  void TryDispatch(Connection& c, Clock::time_point now);
  void TakeCompletions(Clock::time_point now);
  void Refuse(Connection& c, int status, const std::string& message, Clock::time_point now);
  void StartWriting(Connection& c, std::string bytes, bool close, Clock::time_point now);
  void ExpireDeadlines(Clock::time_point now);
  void BeginStop();
  void Watch(Connection& c, uint32_t events, bool added);
  void Forget(Connection& c);
  void Close(Connection& c);
  void Reap();
  void HoldBytes(long long delta) { buffered_ += delta; }

  FrontLimits limits_;
  Exchange exchange_;
  Refusal refusal_;
  WorkQueue workers_;
  int listen_ = -1;
  int epoll_ = -1;
  int wake_ = -1;
  std::atomic<bool> stopRequested_{false};
  bool stopping_ = false;
  bool acceptPaused_ = false;
  Clock::time_point acceptResumeAt_;
  uint64_t nextId_ = 1;
  long long buffered_ = 0;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::vector<int> closing_;
  std::unordered_map<std::string, size_t> perAddress_;
  std::mutex completedMutex_;
  std::vector<Completion> completed_;
};

}  // namespace game_server
