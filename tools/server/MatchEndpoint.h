#pragma once
#include <cstdint>
#include <string_view>

namespace game_server {

// What the match transport hands its connections to: the match service itself, or the router
// that shares matches between server processes. Called from the transport's one thread.
class MatchEndpoint {
 public:
  using ConnectionId = uint64_t;

  virtual ~MatchEndpoint() = default;
  virtual void Connected(ConnectionId connection, int64_t userId) = 0;
  virtual void Received(ConnectionId connection, std::string_view text) = 0;
  virtual void Disconnected(ConnectionId connection) = 0;
  // Runs what is due (the transport calls it on a short beat).
  virtual void Tick() = 0;
};

}  // namespace game_server
