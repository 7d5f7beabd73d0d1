#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "MatchEndpoint.h"
#include "MatchService.h"
#include "RedisBroker.h"

namespace game_server {

// Shares live matches between server processes through Redis. Each match has a home: the process
// whose MatchService formed it. Every connection of this process is attached to one service, this
// process's own or another's: at connect to the home of the seat its player holds ("seat:USER",
// kept by the home while the seat is held, expiring with the reconnect window once the player's
// connection is down), or to this process's own; a "join" moves it to the process that holds the
// queue ("match-queue", a short lease renewed while that process's match is forming, given up
// once it formed, so that the next match forms where the next player joins). A connection on
// another home is forwarded over that process's channel and answered over this one's, so a client
// cannot tell which process it is on. Runs on the transport's thread; Inbound takes what the
// broker delivered (posted there by the caller).
class MatchRouter : public MatchEndpoint, public MatchService::Outbox {
 public:
  struct Settings {
    std::string processId;
    // How often the seats held here are written to Redis.
    int64_t seatSyncMs = 500;
    int64_t queueLeaseMs = 3000;
  };

  // `front` carries this process's own connections; Attach the local service before use.
  MatchRouter(Settings settings, MatchService::Outbox& front, RedisBroker& broker);

  void Attach(MatchService& local);
  static std::string ChannelOf(const std::string& processId) { return "match-server:" + processId; }

  void Connected(ConnectionId connection, int64_t userId) override;
  void Received(ConnectionId connection, std::string_view text) override;
  void Disconnected(ConnectionId connection) override;
  void Tick() override;

  // A message of this process's channel.
  void Inbound(const std::string& message);

  // Of the local service: to a connection of this process or of another.
  void Send(ConnectionId connection, const std::string& text) override;
  void Close(ConnectionId connection, const std::string& reason) override;

 private:
  // What a connection's home last told it: whether a join may move it to the queue.
  enum class Standing { Free, Queued, Playing, Settled };
  struct Link {
    int64_t userId = 0;
    std::string home;
    Standing standing = Standing::Free;
  };
  // A connection of another process on the local service.
  struct Guest {
    std::string owner;
    ConnectionId connection = 0;
    int64_t userId = 0;
  };

  void Apply(const std::string& message);
  void Open(ConnectionId connection, const Link& link, bool greet);
  void Forward(ConnectionId connection, const Link& link, std::string_view text);
  void Detach(ConnectionId connection, const Link& link);
  void ToOwn(ConnectionId connection, const std::string& from, const std::string& text);
  void PublishTo(const std::string& processId, const nlohmann::json& message);
  ConnectionId GuestId(const std::string& owner, ConnectionId connection, int64_t userId);
  // Written before the player hears of the seat, so that a reconnect anywhere finds it.
  void WriteSeat(int64_t userId, const std::string& text);
  void SyncSeats();
  void KeepQueue();
  // Once the match this process formed is full, the next one forms where the next player joins.
  void GiveUpQueueOnceFormed();
  static bool IsJoin(std::string_view text);
  static int64_t SteadyMs();

  Settings settings_;
  MatchService::Outbox& front_;
  RedisBroker& broker_;
  MatchService* local_ = nullptr;
  std::unordered_map<ConnectionId, Link> links_;
  std::unordered_map<ConnectionId, Guest> guests_;
  std::map<std::pair<std::string, ConnectionId>, ConnectionId> guestOf_;
  // Above any id of the transport's own connections.
  ConnectionId nextGuest_ = ConnectionId{1} << 48;
  std::map<int64_t, int64_t> seatsWritten_;  // user -> dropped since (-1: connected)
  int64_t nextSyncMs_ = 0;
  bool holdsQueue_ = false;
};

}  // namespace game_server
