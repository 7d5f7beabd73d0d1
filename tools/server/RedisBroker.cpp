/*
 * Connects server processes through Redis: messages, expiring keys, leases and blocks of numbers.
 * One connection only subscribes, and a thread started by the constructor blocks on it and passes
 * payloads to the callback. The other carries commands, whose answers come back in the order they
 * were sent. Publish leaves its answers unread and counts them, so the other operations go through
 * Commands first, which reads those answers and reconnects after an error. When Redis fails,
 * writes are dropped with a log line, HoldLease names the caller as holder and Reserve throws.
 */
#include "RedisBroker.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <cstdio>
#include <stdexcept>

namespace game_server {

namespace {

constexpr timeval kConnectTimeout{2, 0};
// A command that takes longer means Redis is gone; the match thread must not wait longer.
constexpr timeval kCommandTimeout{1, 0};

// Takes the lease when it is free or renews it when it is ours; answers the holder.
constexpr const char* kHoldLease =
    "local holder = redis.call('GET', KEYS[1]) "
    "if not holder or holder == ARGV[1] then redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return ARGV[1] end "
    "return holder";
// Comparing and deleting in one script leaves no gap in which the lease could expire and pass to
// another process, whose lease would then be deleted.
constexpr const char* kReleaseLease =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end return 0";

redisContext* Connect(const std::string& host, int port) {
  redisContext* context = redisConnectWithTimeout(host.c_str(), port, kConnectTimeout);
  if (!context || context->err) {
    // The text lives inside the context, so it is copied before the context is freed.
    const std::string why = context ? context->errstr : "out of memory";
    redisFree(context);
    throw std::runtime_error("cannot reach Redis at " + host + ":" + std::to_string(port) + ": " + why);
  }
  return context;
}

}  // namespace

RedisBroker::RedisBroker(const std::string& host, int port, const std::string& channel, Deliver deliver)
    : host_(host), port_(port), channel_(channel), deliver_(std::move(deliver)) {
  commands_ = Connect(host, port);
  redisSetTimeout(commands_, kCommandTimeout);
  // This connection gets no command timeout, because its reader has to wait however long the next
  // message takes.
  subscription_ = Connect(host, port);
  // The confirmation is read here, before the listener starts, so the two never read this
  // connection at once and a refusal reaches the caller as an exception.
  auto* reply = static_cast<redisReply*>(redisCommand(subscription_, "SUBSCRIBE %b", channel.data(), channel.size()));
  const bool subscribed = reply && reply->type == REDIS_REPLY_ARRAY;
  freeReplyObject(reply);
  if (!subscribed) {
    redisFree(subscription_);
    redisFree(commands_);
    throw std::runtime_error("Redis refused the subscription to " + channel);
  }
  listener_ = std::thread([this] { Listen(); });
}

RedisBroker::~RedisBroker() {
  // Ends the listener's blocking read.
  stopping_ = true;
  // The flag is set first so that the listener takes the failed read for a normal end and logs
  // nothing. The context is freed only after the join, as the thread uses it until then.
  shutdown(subscription_->fd, SHUT_RDWR);
  listener_.join();
  redisFree(subscription_);
  redisFree(commands_);
}

void RedisBroker::Listen() {
  for (;;) {
    void* raw = nullptr;
    if (redisGetReply(subscription_, &raw) != REDIS_OK) {
      if (!stopping_)
        std::fprintf(stderr, "temposight-server: the Redis subscription ended (%s): no more messages of other processes\n",
                     subscription_->errstr);
      return;
    }
    auto* reply = static_cast<redisReply*>(raw);
    // A published message is an array of three: the word "message", the channel and the payload.
    // Other replies are freed and ignored. The callback runs on this thread, so a slow one delays
    // the messages behind it.
    if (reply && reply->type == REDIS_REPLY_ARRAY && reply->elements == 3 &&
        reply->element[0]->type == REDIS_REPLY_STRING && std::string_view(reply->element[0]->str) == "message" &&
        reply->element[2]->type == REDIS_REPLY_STRING) {
      deliver_(std::string(reply->element[2]->str, reply->element[2]->len));
    }
    freeReplyObject(reply);
  }
}

// Gives a connection with no answers outstanding, or null when Redis can't be reached, which
// callers must check. Draining can itself fail, so the error is tested again afterwards.
redisContext* RedisBroker::Commands() {
  if (commands_ && !commands_->err && unread_ > 0) Drain();
  if (commands_ && !commands_->err) return commands_;
  redisFree(commands_);
  commands_ = nullptr;
  // Answers still owed by the old connection went with it; counting them on the new one would wait
  // for replies that never come.
  unread_ = 0;
  try {
    commands_ = Connect(host_, port_);
    redisSetTimeout(commands_, kCommandTimeout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "temposight-server: %s\n", e.what());
  }
  return commands_;
}

// Reads exactly count answers, in sending order. A refused command makes the result false but
// reading goes on, so that later answers still match their commands; a failed read ends it at
// once.
bool RedisBroker::Replies(size_t count, std::vector<std::string>* texts) {
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    void* raw = nullptr;
    if (redisGetReply(commands_, &raw) != REDIS_OK) {
      std::fprintf(stderr, "temposight-server: Redis: %s\n", commands_->errstr);
      return false;
    }
    auto* reply = static_cast<redisReply*>(raw);
    if (reply->type == REDIS_REPLY_ERROR) {
      std::fprintf(stderr, "temposight-server: Redis refused a command: %s\n", reply->str);
      ok = false;
    }
    // Replies that aren't strings add an empty text, so positions in texts still match the
    // commands.
    if (texts) texts->push_back(reply->type == REDIS_REPLY_STRING ? std::string(reply->str, reply->len) : "");
    freeReplyObject(reply);
  }
  return ok;
}

void RedisBroker::Publish(const std::string& channel, const std::string& message) {
  // Many answers may wait unread, but not without bound.
  constexpr size_t kMaxUnread = 1024;
  // With 1024 answers outstanding, the next publish first reads them all, and only that call waits
  // for Redis to reply.
  if (unread_ >= kMaxUnread) Drain();
  if (!commands_ || commands_->err) {
    if (!Commands()) return;
  }
  redisAppendCommand(commands_, "PUBLISH %b %b", channel.data(), channel.size(), message.data(), message.size());
  int done = 0;
  // Appending only fills a local buffer. This loop writes it out to the socket without reading the
  // answer, so a publish doesn't wait for a round trip.
  while (!done) {
    if (redisBufferWrite(commands_, &done) != REDIS_OK) {
      std::fprintf(stderr, "temposight-server: Redis: %s\n", commands_->errstr);
      return;
    }
  }
  ++unread_;
}

void RedisBroker::Drain() {
  if (unread_ == 0 || !commands_ || commands_->err) return;
  const size_t count = unread_;
  unread_ = 0;
  Replies(count);
}

// A missing key and a failed command both give an empty optional; only the failure is logged.
std::optional<std::string> RedisBroker::Get(const std::string& key) {
  if (!Commands()) return std::nullopt;
  void* raw = redisCommand(commands_, "GET %b", key.data(), key.size());
  auto* reply = static_cast<redisReply*>(raw);
  std::optional<std::string> value;
  if (reply && reply->type == REDIS_REPLY_STRING) value.emplace(reply->str, reply->len);
  if (!reply) std::fprintf(stderr, "temposight-server: Redis: %s\n", commands_->errstr);
  freeReplyObject(reply);
  return value;
}

void RedisBroker::SetAll(const std::vector<Expiring>& keys) {
  if (keys.empty() || !Commands()) return;
  for (const Expiring& k : keys) {
    // Redis refuses an expiry of zero or less, so 0 or -5 is sent as 1 millisecond.
    const std::string ms = std::to_string(std::max<int64_t>(1, k.expiryMs));
    redisAppendCommand(commands_, "SET %b %b PX %b", k.key.data(), k.key.size(), k.value.data(), k.value.size(),
                       ms.data(), ms.size());
  }
  // The first read sends all the buffered commands together, so the whole set costs about one
  // round trip.
  Replies(keys.size());
}

void RedisBroker::DeleteAll(const std::vector<std::string>& keys) {
  if (keys.empty() || !Commands()) return;
  for (const std::string& key : keys) redisAppendCommand(commands_, "DEL %b", key.data(), key.size());
  Replies(keys.size());
}

std::string RedisBroker::HoldLease(const std::string& key, const std::string& me, int64_t ms) {
  if (!Commands()) return me;
  const std::string span = std::to_string(ms);
  redisAppendCommand(commands_, "EVAL %s 1 %b %b %b", kHoldLease, key.data(), key.size(), me.data(), me.size(),
                     span.data(), span.size());
  std::vector<std::string> holder;
  // Without Redis this process matches its own players, as one process would.
  if (!Replies(1, &holder) || holder.empty() || holder[0].empty()) return me;
  return holder[0];
}

// INCRBY is atomic, so processes get blocks that don't overlap. With the counter at 500 and a
// count of 100, Redis answers 600 and the caller owns 501 to 600; a new key starts at 1. There is
// no local fallback, since numbers made up here could collide with another process's.
uint64_t RedisBroker::Reserve(const std::string& key, uint64_t count) {
  const std::string step = std::to_string(count);
  auto* reply =
      Commands() ? static_cast<redisReply*>(redisCommand(commands_, "INCRBY %b %b", key.data(), key.size(), step.data(),
                                                         step.size()))
                 : nullptr;
  const bool ok = reply && reply->type == REDIS_REPLY_INTEGER && reply->integer >= static_cast<long long>(count);
  const uint64_t last = ok ? static_cast<uint64_t>(reply->integer) : 0;
  freeReplyObject(reply);
  if (!ok) throw std::runtime_error("Redis gave no block of " + key);
  return last - count + 1;
}

void RedisBroker::ReleaseLease(const std::string& key, const std::string& me) {
  if (!Commands()) return;
  redisAppendCommand(commands_, "EVAL %s 1 %b %b", kReleaseLease, key.data(), key.size(), me.data(), me.size());
  Replies(1);
}

}  // namespace game_server
