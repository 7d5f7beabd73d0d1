/*
 * Runs client connections on one epoll loop and passes complete requests to a pool of workers. A
 * connection goes from idle to receiving, working and writing, then back to idle, or to draining
 * when its answer is the last. Workers touch no Connection: they put the answer in completed_ and
 * write to the wake_ eventfd, and the loop picks it up. Bytes held for connections are counted
 * through HoldBytes, and each amount added must be taken off again once. Bind must succeed before
 * Run; Stop ends the loop.
 */
#include "ConnectionFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "PeerAddress.h"
#include "RequestFraming.h"

namespace game_server {

namespace {

using std::chrono::milliseconds;

// A refused connection's last bytes are read and dropped for this long after its answer, so that
// closing it does not reset the connection and lose the answer at the client.
constexpr milliseconds kLinger{2000};
// Deadlines are checked this often; every wait of the loop is at most this long.
constexpr milliseconds kTick{100};
// The most one readable event takes from a connection; the rest is reported again by the next
// wait, so a fast sender cannot keep the loop to itself.
constexpr size_t kReadChunk = 64 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// A request the HTTP library answered with "100 Continue" first: the front has sent that already.
void DropContinue(std::string& answer) {
  if (answer.starts_with(kContinue)) answer.erase(0, kContinue.size());
}

// True when the answer's head says the connection ends.
bool AnswerCloses(const std::string& answer) {
  // Without a blank line the search gives npos and the whole answer counts as head. Otherwise the
  // body is left out, so its text cannot be taken for a header.
  const size_t end = answer.find("\r\n\r\n");
  std::string head = answer.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.find("\r\nconnection: close") != std::string::npos;
}

// When the peer is unknown or of another family, the address stays empty and the port 0.
void PeerOf(int fd, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  char text[INET6_ADDRSTRLEN] = {};
  port = 0;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    if (address.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
  }
  ip = text;
}

}  // namespace

ConnectionFront::ConnectionFront(FrontLimits limits, Exchange exchange, Refusal refusal)
    : limits_(limits),
      exchange_(std::move(exchange)),
      refusal_(std::move(refusal)),
      workers_(limits.threads, limits.maxQueuedRequests) {
  // Both descriptors exist before a job can be pushed. The eventfd is non-blocking, so neither the
  // loop nor a worker can hang on it.
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
}

ConnectionFront::~ConnectionFront() {
  // The workers stop first because their jobs still use wake_ and completed_.
  workers_.Stop();
  for (auto& [fd, c] : connections_) ::close(fd);
  if (listen_ >= 0) ::close(listen_);
  ::close(wake_);
  ::close(epoll_);
}

// Returns the port really bound, or -1 on failure. With port 0 the system picks a free one, which
// getsockname then reports. The first address found for the host is the one used.
int ConnectionFront::Bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return -1;
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  // Lets a restarted server bind again while old connections on the port are still in TIME_WAIT.
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const bool bound = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 1024) == 0;
  freeaddrinfo(found);
  if (!bound) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  listen_ = fd;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listen_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &event);
  return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Sets the flag and wakes the loop; the closing itself is left to BeginStop on the loop's own
// thread.
void ConnectionFront::Stop() {
  stopRequested_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

bool ConnectionFront::Run() {
  if (listen_ < 0) return false;
  std::vector<epoll_event> events(512);
  Clock::time_point lastScan = Clock::now();
  while (true) {
    // An interrupted wait returns -1, which skips the event loop below and goes on to the stop and
    // deadline checks.
    const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), static_cast<int>(kTick.count()));
    Clock::time_point now = Clock::now();
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listen_) {
        AcceptAll(now);
        continue;
      }
      if (fd == wake_) {
        // Reading resets the counter, however many workers wrote to it. It comes before the
        // completions are taken, so an answer added afterwards makes the eventfd readable again
        // and is not missed.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
        TakeCompletions(now);
        continue;
      }
      const auto it = connections_.find(fd);
      // The connection may have been evicted earlier in this same round.
      if (it == connections_.end()) continue;
      Connection& c = *it->second;
      if (c.closing) continue;
      // Errors and hang-ups go to OnWritable as well, where the failing send closes the
      // connection.
      if (c.state == State::kWriting && (events[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
        OnWritable(c, now);
      } else if (c.state != State::kWorking && c.state != State::kWriting) {
        OnReadable(c, now);
      }
    }
    Reap();
    if (stopRequested_ && !stopping_) BeginStop();
    now = Clock::now();
    if (now - lastScan >= kTick) {
      ExpireDeadlines(now);
      Reap();
      lastScan = now;
    }
    if (stopping_) {
      // Requests being worked on and answers being sent are waited for; draining connections are
      // not, and are closed below.
      const bool busy = std::any_of(connections_.begin(), connections_.end(), [](const auto& entry) {
        return entry.second->state == State::kWorking || entry.second->state == State::kWriting;
      });
      if (!busy) break;
    }
  }
  workers_.Stop();
  for (auto& [fd, c] : connections_) ::close(fd);
  connections_.clear();
  perAddress_.clear();
  return true;
}

void ConnectionFront::AcceptAll(Clock::time_point now) {
  // The bound returns the loop to its other connections during a rush. Clients left in the backlog
  // keep the listening socket readable for the next round.
  for (int i = 0; i < 1024; ++i) {
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd, now);
      continue;
    }
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // Out of descriptors: make room where an idle connection allows it, else wait a tick
      // rather than spin on a listening socket that stays readable.
      if (!EvictLongestIdle()) {
        // With no events set, the listening socket stays registered but silent until
        // ExpireDeadlines turns it on again.
        epoll_event event{};
        event.data.fd = listen_;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_, &event);
        acceptPaused_ = true;
        acceptResumeAt_ = now + kTick;
        return;
      }
      continue;
    }
    return;  // EAGAIN, or a connection that went away before it was taken
  }
}

void ConnectionFront::Admit(int fd, Clock::time_point now) {
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  PeerOf(fd, c->ip, c->port);
  c->key = PeerAddress::Key(c->ip);
  const auto quickRefusal = [&](int status, const char* message) {
    // One try to say why; the client has sent nothing yet, so the close does not reset.
    const std::string bytes = refusal_(status, message);
    [[maybe_unused]] const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::close(fd);
  };
  if (stopping_) return quickRefusal(503, "server stopping");
  // Tested before the total limit, so an address that is over its own share cannot evict another
  // client's idle connection.
  const auto count = perAddress_.find(c->key);
  if (count != perAddress_.end() && count->second >= limits_.maxConnectionsPerAddress)
    return quickRefusal(429, "too many connections from this address");
  if (connections_.size() >= limits_.maxConnections && !EvictLongestIdle())
    return quickRefusal(503, "server busy; try again");
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Descriptor numbers are reused but ids are not; TakeCompletions compares both to match an
  // answer with its connection.
  c->id = nextId_++;
  c->state = State::kIdle;
  c->idleSince = now;
  c->deadline = now + limits_.idleTimeout;
  // Forget takes this count off again, so it may be raised only for connections that enter the
  // map.
  ++perAddress_[c->key];
  Connection& added = *c;
  connections_[fd] = std::move(c);
  Watch(added, EPOLLIN | EPOLLRDHUP, true);
}

// Returns false when no connection is idle or draining. Those receiving, working or writing are
// not given up, and closing ones are left to Reap.
bool ConnectionFront::EvictLongestIdle() {
  // A connection that has had its last answer goes first, then the one idle longest.
  const auto rank = [](const Connection& c) { return c.state == State::kDraining ? 0 : 1; };
  Connection* chosen = nullptr;
  for (auto& [fd, c] : connections_) {
    if (c->closing || (c->state != State::kIdle && c->state != State::kDraining)) continue;
    // Compares rank, then idle start, then id: a draining connection goes before one that has been
    // idle far longer, and the lower id settles a tie.
    if (!chosen || std::tuple(rank(*c), c->idleSince, c->id) < std::tuple(rank(*chosen), chosen->idleSince, chosen->id))
      chosen = c.get();
  }
  if (!chosen) return false;
  // At once, not at the end of the round: its descriptor is needed now.
  const int fd = chosen->fd;
  Forget(*chosen);
  connections_.erase(fd);
  return true;
}

void ConnectionFront::OnReadable(Connection& c, Clock::time_point now) {
  char chunk[kReadChunk];
  const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // Zero means the client has ended its side; a request only partly received is dropped.
  if (n <= 0) return Close(c);
  if (c.state == State::kDraining) {
    c.drained += static_cast<size_t>(n);
    // A draining client may send at most as much as one largest request before it is cut off.
    if (c.drained > limits_.maxHeadBytes + limits_.maxBodyBytes) Close(c);
    return;
  }
  // Tested before the chunk is stored, so one that would pass the limit is dropped and the client
  // gets a 503. Answers are counted without this test.
  if (buffered_ + n > static_cast<long long>(limits_.maxBufferedBytes)) {
    return Refuse(c, 503, "server busy; try again", now);
  }
  // The deadline starts with the first byte and later bytes do not extend it, so sending slowly
  // gains no time.
  if (c.state == State::kIdle) {
    c.state = State::kReceiving;
    c.deadline = now + limits_.requestTimeout;
  }
  c.in.append(chunk, static_cast<size_t>(n));
  HoldBytes(n);
  TryDispatch(c, now);
}

void ConnectionFront::TryDispatch(Connection& c, Clock::time_point now) {
  if (c.in.empty()) return;
  const RequestFraming::Frame frame = RequestFraming::Find(c.in, limits_.maxHeadBytes, limits_.maxBodyBytes);
  if (frame.kind == RequestFraming::Kind::kRefused) return Refuse(c, frame.status, frame.message, now);
  if (frame.kind == RequestFraming::Kind::kIncomplete) {
    // Such a client holds back its body until told to go on. The flag keeps the line from being
    // sent again on each later read.
    if (frame.expectsContinue && !c.continueSent) {
      c.continueSent = true;
      [[maybe_unused]] const ssize_t n = ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
    }
    return;
  }
  // The job owns its copy of the request, since c.in goes on changing. Bytes behind the frame are
  // the start of the next request.
  auto request = std::make_shared<std::string>(c.in.substr(0, frame.length));
  c.in.erase(0, frame.length);
  // The bytes move from one count to another, so the total stays the same: 1200 received with a
  // frame of 1000 leaves 200 in c.in and 1000 in flight.
  c.inFlight = frame.length;
  // With a limit of 100 the hundredth request is the last. The exchange is told, so its answer can
  // say that the connection ends.
  const bool last = ++c.requests >= limits_.maxRequestsPerConnection || stopping_;
  // Plain copies for the job, which runs on another thread and must not reach into the connection.
  const int fd = c.fd;
  const uint64_t id = c.id;
  const std::string ip = c.ip;
  const int port = c.port;
  const bool pushed = workers_.TryPush([this, request, ip, port, last, fd, id] {
    Answer answer;
    try {
      answer = exchange_(*request, ip, port, last);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "temposight-server: %s\n", e.what());
      answer = {refusal_(500, "server error"), true};
    }
    {
      // The answer is stored before the eventfd is written, so the loop finds it when it wakes.
      std::lock_guard lock(completedMutex_);
      completed_.push_back({fd, id, std::move(answer)});
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  });
  // The queue took no job, so the in-flight bytes are given back here; no completion will do it.
  if (!pushed) {
    HoldBytes(-static_cast<long long>(c.inFlight));
    c.inFlight = 0;
    return Refuse(c, 503, "server busy; try again", now);
  }
  // TakeCompletions runs on this same thread, so it cannot see the connection before this state is
  // set.
  c.state = State::kWorking;
  // Out of the poll set while a request thread has it: nothing is read meanwhile, and a hang-up
  // is seen when the answer is written.
  epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
}

void ConnectionFront::TakeCompletions(Clock::time_point now) {
  std::vector<Completion> done;
  {
    // The swap keeps the lock short: workers can add answers while these are being sent.
    std::lock_guard lock(completedMutex_);
    done.swap(completed_);
  }
  for (Completion& completion : done) {
    const auto it = connections_.find(completion.fd);
    if (it == connections_.end() || it->second->id != completion.id) continue;
    Connection& c = *it->second;
    HoldBytes(-static_cast<long long>(c.inFlight));
    c.inFlight = 0;
    if (c.continueSent) DropContinue(completion.answer.bytes);
    c.continueSent = false;
    // The handler, the answer's own header or a stop under way can each end the connection.
    const bool close = completion.answer.close || AnswerCloses(completion.answer.bytes) || stopping_;
    c.state = State::kWorking;  // not yet in the poll set
    StartWriting(c, std::move(completion.answer.bytes), close, now);
  }
  Reap();
}

void ConnectionFront::StartWriting(Connection& c, std::string bytes, bool close, Clock::time_point now) {
  // Read before the state changes below: a connection coming from a worker must be added to the
  // poll set, any other is modified.
  const bool watched = c.state != State::kWorking;
  HoldBytes(static_cast<long long>(bytes.size()) - static_cast<long long>(c.out.size() - c.outOffset));
  c.out = std::move(bytes);
  c.outOffset = 0;
  c.closeAfterWrite = close;
  c.state = State::kWriting;
  // One deadline covers the whole answer; partial sends do not extend it.
  c.deadline = now + limits_.writeTimeout;
  Watch(c, EPOLLOUT, !watched);
  // Tries to send at once, which often saves a round of the loop. The socket must already be
  // watched, because OnWritable modifies its entry when it finishes.
  OnWritable(c, now);
}

void ConnectionFront::OnWritable(Connection& c, Clock::time_point now) {
  while (c.outOffset < c.out.size()) {
    const ssize_t n = ::send(c.fd, c.out.data() + c.outOffset, c.out.size() - c.outOffset, MSG_NOSIGNAL);
    if (n > 0) {
      c.outOffset += static_cast<size_t>(n);
      continue;
    }
    // The socket is full for now; outOffset keeps the place until the next EPOLLOUT.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    return Close(c);
  }
  // Taken off in one piece at the end. A connection closed halfway still has its full size in
  // c.out, which is what Forget subtracts.
  HoldBytes(-static_cast<long long>(c.out.size()));
  c.out.clear();
  c.outOffset = 0;
  if (c.closeAfterWrite) {
    // Said all; read what the client still sends for a moment, then close.
    ::shutdown(c.fd, SHUT_WR);
    HoldBytes(-static_cast<long long>(c.in.size()));
    c.in.clear();
    c.state = State::kDraining;
    c.deadline = now + kLinger;
    Watch(c, EPOLLIN | EPOLLRDHUP, false);
    return;
  }
  c.state = State::kIdle;
  c.idleSince = now;
  c.deadline = now + limits_.idleTimeout;
  Watch(c, EPOLLIN | EPOLLRDHUP, false);
  // These bytes have already left the socket, so no event would announce them; the request has to
  // be looked for here.
  if (!c.in.empty()) {
    // A pipelined request already here.
    c.state = State::kReceiving;
    c.deadline = now + limits_.requestTimeout;
    TryDispatch(c, now);
  }
}

void ConnectionFront::Refuse(Connection& c, int status, const std::string& message, Clock::time_point now) {
  StartWriting(c, refusal_(status, message), true, now);
}

void ConnectionFront::ExpireDeadlines(Clock::time_point now) {
  if (acceptPaused_ && now >= acceptResumeAt_ && !stopping_) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listen_;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_, &event);
    acceptPaused_ = false;
  }
  std::vector<Connection*> late;
  for (auto& [fd, c] : connections_) {
    // A working connection has no deadline of its own, since the wait is not the client's doing.
    if (c->state != State::kWorking && now >= c->deadline) late.push_back(c.get());
  }
  for (Connection* c : late) {
    if (c->closing) continue;
    // Only a half-received request is owed a reason. Idle and draining connections, and answers
    // the client did not take in time, are just closed.
    if (c->state == State::kReceiving) {
      Refuse(*c, 408, "request not received in time", now);
    } else {
      Close(*c);
    }
  }
}

void ConnectionFront::BeginStop() {
  // Set first, so answers still to come close their connections.
  stopping_ = true;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, listen_, nullptr);
  ::close(listen_);
  listen_ = -1;
  for (auto& [fd, c] : connections_) {
    if (c->state == State::kIdle || c->state == State::kReceiving || c->state == State::kDraining) Close(*c);
  }
  Reap();
}

// Level-triggered: a socket with unread bytes is reported again on every wait. `added` must be
// true exactly when the descriptor is not in the set.
void ConnectionFront::Watch(Connection& c, uint32_t events, bool added) {
  epoll_event event{};
  event.events = events;
  event.data.fd = c.fd;
  epoll_ctl(epoll_, added ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &event);
}

void ConnectionFront::Close(Connection& c) {
  // Closed after the events of this round are handled: an fd number taken again by a new
  // connection at once must not receive the old one's events.
  if (c.closing) return;
  // Makes a second Close harmless and keeps later events of the round away from the connection.
  c.closing = true;
  closing_.push_back(c.fd);
}

void ConnectionFront::Forget(Connection& c) {
  // Gives back whatever is still counted: unread input, the answer and the request in flight. The
  // caller erases the map entry afterwards.
  HoldBytes(-static_cast<long long>(c.in.size() + c.out.size() + c.inFlight));
  const auto count = perAddress_.find(c.key);
  // An address with no connections left is removed, so the map does not grow with every client
  // ever seen.
  if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
  epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
}

void ConnectionFront::Reap() {
  // The descriptors listed are still open, so their numbers cannot yet belong to newer
  // connections.
  for (const int fd : closing_) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) continue;
    Forget(*it->second);
    connections_.erase(it);
  }
  closing_.clear();
}

}  // namespace game_server
