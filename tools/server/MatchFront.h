#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MatchEndpoint.h"
#include "MatchService.h"

namespace game_server {

// The match service's WebSocket transport (Boost.Beast), on a port of its own and one thread: it
// holds at most so many connections of one address, checks the session token of the upgrade request ("Authorization: Bearer TOKEN") before a
// connection is taken, bounds each message's size (larger closes the connection with 1009), holds
// at most so many connections and so many unsent bytes per connection, and passes whole text
// messages to the service. A connection the service closes, or that breaks the protocol, ends
// alone.
class MatchFront : public MatchService::Outbox {
 public:
  struct Limits {
    size_t maxMessageBytes = 4096;
    size_t maxConnections = 10000;
    // Open connections of one address (IPv4 address, or IPv6 /64); past it the upgrade is refused
    // with 429 before its token is looked up.
    size_t maxConnectionsPerAddress = 32;
    // Messages waiting for a client that does not read; past it the connection is closed.
    size_t maxQueuedBytes = 1024 * 1024;
    std::chrono::seconds handshakeTimeout{10};
    // A connection silent this long (pings unanswered) is closed.
    std::chrono::seconds idleTimeout{30};
  };
  // The user of a session token; nothing for no live session. Runs off the transport's thread;
  // throws StoreError when the store fails (answered 503).
  using Authenticate = std::function<std::optional<int64_t>(const std::string& token)>;

  MatchFront(Limits limits, Authenticate authenticate);
  ~MatchFront() override;
  MatchFront(const MatchFront&) = delete;
  MatchFront& operator=(const MatchFront&) = delete;

  // Before Run.
  void Attach(MatchEndpoint& endpoint);
  // The bound port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop().
  void Run();
  // Safe from any thread.
  void Stop();
  // Runs `work` on the transport's thread. Safe from any thread.
  void Post(std::function<void()> work);

  void Send(MatchService::ConnectionId connection, const std::string& text) override;
  void Close(MatchService::ConnectionId connection, const std::string& reason) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace game_server
