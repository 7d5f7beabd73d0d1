#pragma once
#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct redisContext;

namespace game_server {

// The live matches' link to the other server processes through Redis (hiredis): a subscription
// to this process's own channel, whose messages arrive on a thread of the broker's, and commands
// (publish, keys with an expiry, a lease) from one other thread, the match transport's. Redis
// holds nothing durable here: a lost message is a lost report, as on a lost network.
class RedisBroker {
 public:
  // Called on the broker's thread with each message of the channel.
  using Deliver = std::function<void(std::string message)>;

  // Connects twice (commands, subscription) and subscribes; throws std::runtime_error when Redis
  // cannot be reached or refuses.
  RedisBroker(const std::string& host, int port, const std::string& channel, Deliver deliver);
  ~RedisBroker();
  RedisBroker(const RedisBroker&) = delete;
  RedisBroker& operator=(const RedisBroker&) = delete;

  // Sent at once; its answer is read later (Drain), so the match thread never waits for Redis.
  void Publish(const std::string& channel, const std::string& message);
  // Reads the answers of the messages published so far.
  void Drain();
  std::optional<std::string> Get(const std::string& key);
  struct Expiring {
    std::string key;
    std::string value;
    int64_t expiryMs = 0;
  };
  // Sets every key in one round trip.
  void SetAll(const std::vector<Expiring>& keys);
  void DeleteAll(const std::vector<std::string>& keys);
  // The holder of a lease: `me` when it was free or mine (taken or renewed for `ms`), else the
  // other holder.
  std::string HoldLease(const std::string& key, const std::string& me, int64_t ms);
  // The first of `count` numbers of a counter that no other caller gets; throws
  // std::runtime_error when Redis fails.
  uint64_t Reserve(const std::string& key, uint64_t count);
  // Gives the lease up if `me` holds it.
  void ReleaseLease(const std::string& key, const std::string& me);

 private:
  // Sends the commands queued with redisAppendCommand and reads their replies; false (logged)
  // when the link failed, after which it is opened anew for the next command.
  bool Replies(size_t count, std::vector<std::string>* texts = nullptr);
  // The command link with every earlier answer read; nothing when Redis cannot be reached.
  redisContext* Commands();
  void Listen();

  std::string host_;
  int port_;
  std::string channel_;
  Deliver deliver_;
  redisContext* commands_ = nullptr;
  size_t unread_ = 0;  // answers of publishes not read yet
  redisContext* subscription_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace game_server
