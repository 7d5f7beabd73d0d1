/*
 * Stands between the transport and the local match service so that players connected to different
 * server processes can share a match. Each connection has a home, the process whose service
 * handles it. If that is this process, calls go straight through; otherwise they travel as JSON
 * over the broker, with "open", "text" and "gone" going to the home and "send" and "close" coming
 * back. Connections of other processes appear to the local service as guests with local numbers. A
 * lease in the broker settles which process gathers the next match, and seat keys lead a returning
 * player to the process that holds the seat. Attach must come before traffic or ticks.
 */
#include "MatchRouter.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace game_server {

namespace {

using Json = nlohmann::json;

constexpr const char* kQueueLease = "match-queue";

std::string SeatKey(int64_t userId) { return "seat:" + std::to_string(userId); }

// The type of a message of the service, read without parsing it: the service writes its
// messages with nlohmann's dump, which escapes every quote inside a string, so `"type":"x"`
// appears only as the member itself.
bool HasType(const std::string& text, std::string_view type) {
  // The closing quote is part of the pattern, so a search for "match" does not hit a longer type
  // that merely begins with it.
  const std::string member = "\"type\":\"" + std::string(type) + "\"";
  return text.find(member) != std::string::npos;
}

}  // namespace

MatchRouter::MatchRouter(Settings settings, MatchService::Outbox& front, RedisBroker& broker)
    : settings_(std::move(settings)), front_(front), broker_(broker) {}

void MatchRouter::Attach(MatchService& local) { local_ = &local; }

int64_t MatchRouter::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool MatchRouter::IsJoin(std::string_view text) {
  // Clients can send anything, so parsing runs without exceptions; broken JSON yields a discarded
  // value, which is not an object.
  const Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) return false;
  const auto type = message.find("type");
  return type != message.end() && type->is_string() && type->get_ref<const std::string&>() == "join";
}

void MatchRouter::Connected(ConnectionId connection, int64_t userId) {
  Link link;
  link.userId = userId;
  // A seat held on some process brings the player back to it; otherwise this process greets.
  link.home = broker_.Get(SeatKey(userId)).value_or(settings_.processId);
  // The link is stored before Open because the local service may send during Connected, and ToOwn
  // drops texts for connections without a link.
  const Link& made = links_[connection] = link;
  Open(connection, made, true);
}

void MatchRouter::Received(ConnectionId connection, std::string_view text) {
  const auto it = links_.find(connection);
  if (it == links_.end()) return;
  Link& link = it->second;
  // A join may move a connection only while it is free or its match is settled. While it is queued
  // or playing, the text goes to the current home, which holds the seat.
  if ((link.standing == Standing::Free || link.standing == Standing::Settled) && IsJoin(text)) {
    const std::string queue = broker_.HoldLease(kQueueLease, settings_.processId, settings_.queueLeaseMs);
    if (queue == settings_.processId) holdsQueue_ = true;
    // Say this process is A and B holds the lease: the player is detached from A, opened at B, and
    // the join below goes to B. If A gets the lease and is already the home, nothing moves.
    if (queue != link.home) {
      // A join out of a settled match leaves it first, as it does on one process.
      if (link.standing == Standing::Settled) Forward(connection, link, R"({"type":"leave"})");
      // Must run before home changes, since Detach tells the process named in the link.
      Detach(connection, link);
      link.home = queue;
      link.standing = Standing::Free;
      // No greeting this time: the player was greeted when the connection first opened.
      Open(connection, link, false);
    }
  }
  Forward(connection, link, text);
}

void MatchRouter::Disconnected(ConnectionId connection) {
  const auto it = links_.find(connection);
  if (it == links_.end()) return;
  // The home is told first, as the link that names it is erased next.
  Detach(connection, it->second);
  links_.erase(it);
}

void MatchRouter::Tick() {
  local_->Tick();
  broker_.Drain();
  const int64_t now = SteadyMs();
  // The local service and the broker are served on each beat; seats and the lease are renewed only
  // once per seatSyncMs.
  if (now < nextSyncMs_) return;
  nextSyncMs_ = now + settings_.seatSyncMs;
  SyncSeats();
  KeepQueue();
}

void MatchRouter::Open(ConnectionId connection, const Link& link, bool greet) {
  if (link.home == settings_.processId) return local_->Connected(connection, link.userId, greet);
  PublishTo(link.home, Json{{"op", "open"},
                            {"from", settings_.processId},
                            {"connection", connection},
                            {"user", link.userId},
                            {"greet", greet}});
}

void MatchRouter::Forward(ConnectionId connection, const Link& link, std::string_view text) {
  if (link.home == settings_.processId) {
    local_->Received(connection, text);
    // The text may have completed the match, so the lease is given up at once instead of at the
    // next KeepQueue.
    return GiveUpQueueOnceFormed();
  }
  PublishTo(link.home,
            Json{{"op", "text"}, {"from", settings_.processId}, {"connection", connection}, {"text", text}});
}

void MatchRouter::Detach(ConnectionId connection, const Link& link) {
  if (link.home == settings_.processId) return local_->Disconnected(connection);
  PublishTo(link.home, Json{{"op", "gone"}, {"from", settings_.processId}, {"connection", connection}});
}

void MatchRouter::PublishTo(const std::string& processId, const Json& message) {
  broker_.Publish(ChannelOf(processId), message.dump());
}

// Processes number their connections independently, so the same number can come from two owners
// and only the pair is unique. A repeated open gets the same guest back. Send and Close look among
// guests first, so a guest number must never equal one the transport gives.
MatchRouter::ConnectionId MatchRouter::GuestId(const std::string& owner, ConnectionId connection, int64_t userId) {
  const auto [it, made] = guestOf_.try_emplace({owner, connection}, nextGuest_);
  if (made) {
    guests_[nextGuest_] = Guest{owner, connection, userId};
    ++nextGuest_;
  }
  return it->second;
}

// Writes the seat as soon as the player is queued or matched, so that a reconnect before the next
// SyncSeats already finds it. User 0 stands for no user and gets no key.
void MatchRouter::WriteSeat(int64_t userId, const std::string& text) {
  if (userId == 0 || !(HasType(text, "queued") || HasType(text, "match"))) return;
  broker_.SetAll({{SeatKey(userId), settings_.processId, local_->settings().reconnectMs + 2 * settings_.seatSyncMs}});
  // A negative time marks a connected player, as droppedAtMs does in SyncSeats.
  seatsWritten_[userId] = -1;
}

void MatchRouter::Inbound(const std::string& message) {
  try {
    Apply(message);
  } catch (const Json::exception&) {
    // A member of the wrong kind: another process's fault, never a reason to stop this one.
    std::fprintf(stderr, "temposight-server: a message of another server process was not understood\n");
  }
}

void MatchRouter::Apply(const std::string& message) {
  const Json in = Json::parse(message, nullptr, false);
  // A missing member falls back to an empty or zero value, which the check below rejects; one of
  // the wrong kind throws, and Inbound catches it.
  const std::string op = in.is_object() ? in.value("op", "") : "";
  const std::string from = in.is_object() ? in.value("from", "") : "";
  const auto connection = in.is_object() ? in.value("connection", ConnectionId{0}) : ConnectionId{0};
  if (op.empty() || from.empty() || connection == 0) {
    std::fprintf(stderr, "temposight-server: a message of another server process was not understood\n");
    return;
  }
  // The first three kinds come from the process that owns the connection and concern a guest here;
  // "send" and "close" come from a home and concern a connection of this process.
  if (op == "open") {
    const int64_t userId = in.value("user", int64_t{0});
    local_->Connected(GuestId(from, connection, userId), userId, in.value("greet", true));
  } else if (op == "text") {
    const auto it = guestOf_.find({from, connection});
    if (it != guestOf_.end()) local_->Received(it->second, in.value("text", ""));
    GiveUpQueueOnceFormed();
  } else if (op == "gone") {
    const auto it = guestOf_.find({from, connection});
    if (it == guestOf_.end()) return;
    const ConnectionId guest = it->second;
    // Both entries go before Disconnected, so anything the service still sends to this guest is no
    // longer published to its owner.
    guestOf_.erase(it);
    guests_.erase(guest);
    local_->Disconnected(guest);
  } else if (op == "send") {
    ToOwn(connection, from, in.value("text", ""));
  } else if (op == "close") {
    const auto it = links_.find(connection);
    // A close from a process that is no longer the home is ignored, or it would end a connection
    // that has moved on.
    if (it != links_.end() && it->second.home == from) front_.Close(connection, in.value("reason", ""));
  }
}

void MatchRouter::Send(ConnectionId connection, const std::string& text) {
  if (const auto guest = guests_.find(connection); guest != guests_.end()) {
    // The seat is written before the text goes out, so a client that drops right after hearing of
    // its match can be led back.
    WriteSeat(guest->second.userId, text);
    return PublishTo(guest->second.owner, Json{{"op", "send"},
                                               {"from", settings_.processId},
                                               {"connection", guest->second.connection},
                                               {"text", text}});
  }
  if (const auto own = links_.find(connection); own != links_.end()) WriteSeat(own->second.userId, text);
  ToOwn(connection, settings_.processId, text);
}

void MatchRouter::Close(ConnectionId connection, const std::string& reason) {
  if (const auto guest = guests_.find(connection); guest != guests_.end()) {
    return PublishTo(guest->second.owner, Json{{"op", "close"},
                                               {"from", settings_.processId},
                                               {"connection", guest->second.connection},
                                               {"reason", reason}});
  }
  const auto it = links_.find(connection);
  if (it != links_.end() && it->second.home == settings_.processId) front_.Close(connection, reason);
}

void MatchRouter::ToOwn(ConnectionId connection, const std::string& from, const std::string& text) {
  const auto it = links_.find(connection);
  // What a home the connection has left still sends is dropped.
  if (it == links_.end() || it->second.home != from) return;
  Link& link = it->second;
  // The standing is read off the passing messages, whichever process sent them, and decides in
  // Received whether the next join may move the connection.
  if (HasType(text, "queued")) link.standing = Standing::Queued;
  if (HasType(text, "match")) link.standing = Standing::Playing;
  if (HasType(text, "result")) link.standing = Standing::Settled;
  if (HasType(text, "closed")) link.standing = Standing::Free;
  front_.Send(connection, text);
}

// Brings the seat keys in line with the seats the local service holds: it renews those of
// connected players, lets those of dropped ones run out, and deletes those whose seat is gone.
void MatchRouter::SyncSeats() {
  const int64_t now = local_->Now();
  const int64_t window = local_->settings().reconnectMs;
  std::vector<RedisBroker::Expiring> writes;
  std::map<int64_t, int64_t> held;
  for (const MatchService::HeldSeat& seat : local_->HeldSeats()) {
    held[seat.userId] = seat.droppedAtMs;
    // A connected player's key outlives the next write; a dropped one's ends with the window.
    if (seat.droppedAtMs < 0) {
      // With a window of 30000 ms and a sync each 5000 ms, the key lasts 40000 ms, so one late
      // sync does not lose it.
      writes.push_back({SeatKey(seat.userId), settings_.processId, window + 2 * settings_.seatSyncMs});
    } else {
      const auto written = seatsWritten_.find(seat.userId);
      // Written once per drop, after which the key expires by itself. For a drop at 100000 seen at
      // 104000, a window of 30000 leaves 26000 ms. A new drop time means the player came back and
      // left again, so the key is written anew.
      if (written == seatsWritten_.end() || written->second != seat.droppedAtMs)
        writes.push_back({SeatKey(seat.userId), settings_.processId, window - (now - seat.droppedAtMs)});
    }
  }
  std::vector<std::string> freed;
  for (const auto& [userId, dropped] : seatsWritten_) {
    if (!held.count(userId)) freed.push_back(SeatKey(userId));
  }
  broker_.SetAll(writes);
  broker_.DeleteAll(freed);
  // Becomes the record the next sync compares with, both for freed seats and for drops already
  // written.
  seatsWritten_ = std::move(held);
}

void MatchRouter::GiveUpQueueOnceFormed() {
  // Cheap enough to run after each local message: without the lease, or while the match still
  // forms, it does nothing.
  if (!holdsQueue_ || local_->IsForming()) return;
  broker_.ReleaseLease(kQueueLease, settings_.processId);
  holdsQueue_ = false;
}

void MatchRouter::KeepQueue() {
  if (local_->IsForming()) {
    // Holding the lease again also renews it, so queueLeaseMs must outlast the time between syncs.
    // If another process has it by now, holdsQueue_ turns false and this one will not release it.
    holdsQueue_ = broker_.HoldLease(kQueueLease, settings_.processId, settings_.queueLeaseMs) == settings_.processId;
  } else if (holdsQueue_) {
    // The match formed: the next one forms where the next player joins.
    broker_.ReleaseLease(kQueueLease, settings_.processId);
    holdsQueue_ = false;
  }
}

}  // namespace game_server
