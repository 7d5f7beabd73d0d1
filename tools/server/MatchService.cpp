/*
 * Turns the messages of connected players into changes of a match, and each change into JSON texts
 * handed to the Outbox. A text goes from Received through the rate limit and parsing to Handle,
 * which picks the method that finds the sender's seat with SeatOf, alters it and broadcasts the
 * outcome. A match moves through Forming, Running, Ending and Settled; Tick runs RunDue, which
 * makes the moves that depend on time, while full seats and finish reports make theirs at once.
 * Malformed input closes the connection, whereas a Refusal is answered and leaves it open.
 * Matches, connections and the user-to-connection map are shared by all of this without locks.
 */
#include "MatchService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Utf8.h"
#include "gameplay/RunRules.h"
#include "gameplay/NoteType.h"
#include "meta/BattleUserItem.h"

namespace game_server {

namespace {

using Json = nlohmann::json;

// A message that is not one of the protocol's: the connection is closed.
struct Malformed {};

constexpr int64_t kMaxTrackMs = 24LL * 3600 * 1000;
// Bounds the work of one "clock" message: at 50 ms a step, an hour is 72,000 passes of RunDue.
constexpr int64_t kMaxClockStepMs = 3600LL * 1000;
// Places 1 and 2 win coins, as on the battle's end screen.
constexpr int kFirstCoins = 50;
constexpr int kSecondCoins = 25;
// Out at the start, in hundredths; an out simulated player asks for a rematch in hundredths.
constexpr int kOutAtStartPercent = 3;
constexpr int kAgainPercent = 25;

// Both bounds are inclusive. A missing field, a fraction or a value out of range throws Malformed,
// so callers can cast the result or use it as an index without another check.
int64_t Integer(const Json& message, const char* name, int64_t low, int64_t high) {
  const auto it = message.find(name);
  if (it == message.end() || !it->is_number_integer()) throw Malformed{};
  const int64_t value = it->get<int64_t>();
  if (value < low || value > high) throw Malformed{};
  return value;
}

// The steady clock does not jump when the system time is set, which the deadlines and the rate
// limit depend on.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Match ids start at 1 or above because forming_ uses 0 for "no match is taking joins". The seat
// count is held to 1 to 4, so a match has at least one seat for its first player.
MatchService::MatchService(MatchCatalogue catalogue, Settings settings, Outbox& outbox)
    : catalogue_(std::move(catalogue)), settings_(settings), outbox_(outbox), random_(settings.seed) {
  settings_.seats = std::clamp(settings_.seats, 1, 4);
  nextMatchId_ = std::max<uint64_t>(1, settings_.firstMatchId);
}

// Deadlines and the rate limit read time through here, so with a stepped clock they stand still
// between "clock" messages.
int64_t MatchService::Now() const { return settings_.steppedClock ? steppedNowMs_ : SteadyMs(); }

// Also the way back into a held seat: the reconnect timer is cleared and the client receives the
// present state of its match.
void MatchService::Connected(ConnectionId connection, int64_t userId, bool greet) {
  // A second connection of the same player takes over; the first is closed.
  if (auto old = connectionOfUser_.find(userId); old != connectionOfUser_.end() && old->second != connection) {
    // Erased before the close, so that the later Disconnected for the old id finds nothing and
    // does not mark the seat of the newly connected player as dropped.
    connections_.erase(old->second);
    outbox_.Close(old->second, "signed in again on another connection");
  }
  connections_[connection] = Connection{userId, settings_.messageBurst, Now()};
  connectionOfUser_[userId] = connection;
  const auto [match, seat] = SeatOf(userId);
  Json hello = {{"type", "hello"}, {"user_id", std::to_string(userId)}};
  hello["seat"] = match ? Json(seat) : Json(nullptr);
  if (greet) outbox_.Send(connection, hello.dump());
  if (!match) return;
  Seat& held = match->seats[static_cast<size_t>(seat)];
  // Remembered before the reset below, so that "back" goes out only when the seat had been
  // reported as dropped, and not on a plain takeover by a second connection.
  const bool wasDropped = held.droppedAtMs >= 0;
  held.droppedAtMs = -1;
  SendCurrentState(connection, *match, seat);
  if (wasDropped) Broadcast(*match, Json{{"type", "back"}, {"match_id", std::to_string(match->id)}, {"seat", seat}});
}

// An id that is unknown or was already replaced is ignored. The seat itself is kept; RunDue gives
// it up once reconnectMs has passed since droppedAtMs.
void MatchService::Disconnected(ConnectionId connection) {
  const auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  const int64_t userId = it->second.userId;
  connections_.erase(it);
  if (auto mine = connectionOfUser_.find(userId); mine != connectionOfUser_.end() && mine->second == connection) {
    connectionOfUser_.erase(mine);
    // The seat waits for the player to come back.
    if (const auto [match, seat] = SeatOf(userId); match) {
      match->seats[static_cast<size_t>(seat)].droppedAtMs = Now();
      Broadcast(*match, Json{{"type", "dropped"}, {"match_id", std::to_string(match->id)}, {"seat", seat}});
    }
  }
}

// A token bucket: each message costs one token, and time refills it up to messageBurst. With the
// defaults, 80 messages at once empty it, and 100 ms later 0.1 * 40 = 4 more are allowed.
bool MatchService::TakeMessageAllowance(Connection& connection) {
  const int64_t now = Now();
  const double elapsed = static_cast<double>(std::max<int64_t>(0, now - connection.refilledAtMs)) / 1000.0;
  connection.tokens = std::min(settings_.messageBurst, connection.tokens + elapsed * settings_.messagesPerSecond);
  connection.refilledAtMs = now;
  if (connection.tokens < 1.0) return false;
  connection.tokens -= 1.0;
  return true;
}

void MatchService::Received(ConnectionId connection, std::string_view text) {
  const auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  if (!TakeMessageAllowance(it->second)) {
    std::fprintf(stderr, "temposight-server: match connection of user %lld closed: too many messages\n",
                 static_cast<long long>(it->second.userId));
    outbox_.Close(connection, "too many messages");
    return;
  }
  const int64_t userId = it->second.userId;
  // With exceptions turned off, a text that is not JSON gives a discarded value, which is tested
  // below and treated like any other malformed message.
  const Json message = Json::parse(text, nullptr, false);
  try {
    if (message.is_discarded() || !message.is_object()) throw Malformed{};
    Handle(connection, userId, message);
  } catch (const Malformed&) {
    std::fprintf(stderr, "temposight-server: match connection of user %lld closed: malformed message\n",
                 static_cast<long long>(userId));
    outbox_.Close(connection, "malformed message");
  } catch (const Refusal& refusal) {
    Refuse(userId, refusal.reason);
  }
}

// "clock" is accepted only with a stepped clock; otherwise it falls through to Malformed and
// closes the connection like an unknown type.
void MatchService::Handle(ConnectionId connection, int64_t userId, const Json& message) {
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) throw Malformed{};
  const std::string& name = type->get_ref<const std::string&>();
  if (name == "join") {
    Join(connection, userId, message);
  } else if (name == "hit" || name == "out" || name == "finish") {
    Report(userId, message, name);
  } else if (name == "again") {
    AskAgain(userId);
  } else if (name == "leave") {
    Leave(userId);
  } else if (name == "clock" && settings_.steppedClock) {
    AdvanceClock(connection, message);
  } else {
    throw Malformed{};
  }
}

// The name is checked before anything changes, so a malformed join leaves an earlier seat as it
// was.
void MatchService::Join(ConnectionId connection, int64_t userId, const Json& message) {
  std::string name = "Player";
  if (const auto it = message.find("name"); it != message.end()) {
    if (!it->is_string()) throw Malformed{};
    name = it->get<std::string>();
    if (name.size() > settings_.maxNameBytes || !Utf8::IsValid(name) || name.find('\0') != std::string::npos)
      throw Malformed{};
  }
  // Keeps a user to one seat at a time, which SeatOf relies on since it returns the first it
  // finds. A settled match is left on joining anew, giving up its rematch; in any other phase,
  // queued included, the join is refused.
  if (const auto [held, seat] = SeatOf(userId); held) {
    if (held->phase != Phase::Settled) throw Refusal{"already in a match"};
    Leave(userId);
  }
  Match* match = forming_ ? matches_.at(forming_).get() : nullptr;
  if (!match) {
    auto made = std::make_unique<Match>();
    made->id = nextMatchId_++;
    made->seed = random_.NextU64();
    // Each match draws from its own generator, so matches running side by side do not shift each
    // other's draws. The order of draws within a match is part of its outcome for a given seed.
    made->random = engine::Random(made->seed);
    made->seats.resize(static_cast<size_t>(settings_.seats));
    // With the defaults the match forms 5000 ms plus a draw from a 5000 ms spread after the first
    // join. A maximum below the minimum counts as no spread.
    const int64_t spread = settings_.findMaxMs - settings_.findMinMs;
    made->formAtMs = Now() + settings_.findMinMs +
                     static_cast<int64_t>(made->random.RangeDouble(0.0, static_cast<double>(std::max<int64_t>(0, spread))));
    match = made.get();
    forming_ = made->id;
    matches_[made->id] = std::move(made);
  }
  // The search ends because a forming match has a free seat: the join that takes the last one
  // calls Form at once, and Form clears forming_.
  size_t free = 0;
  while (match->seats[free].taken) ++free;
  Seat& seat = match->seats[free];
  seat = Seat{};
  seat.taken = true;
  seat.real = true;
  seat.userId = userId;
  seat.name = name;
  // Sent before the check for a full match, so that the player who fills it still gets "queued"
  // ahead of "match".
  outbox_.Send(connection, Json{{"type", "queued"},
                                {"match_id", std::to_string(match->id)},
                                {"seat", free},
                                {"wait_ms", std::max<int64_t>(0, match->formAtMs - Now())}}
                               .dump());
  const bool full = std::all_of(match->seats.begin(), match->seats.end(), [](const Seat& s) { return s.taken; });
  if (full) Form(*match);
}

// All checks come before the first write to the seat, so a refused or malformed report changes
// nothing. Track time, score and stars may stay equal but not fall.
void MatchService::Report(int64_t userId, const Json& message, const std::string& type) {
  const int64_t claimed = Integer(message, "seat", 0, settings_.seats - 1);
  const int64_t trackMs = Integer(message, "track_ms", 0, kMaxTrackMs);
  const auto [match, seatIndex] = SeatOf(userId);
  if (!match || match->phase != Phase::Running) throw Refusal{"not in a running match"};
  if (claimed != seatIndex) throw Refusal{"seat " + std::to_string(claimed) + " is not yours"};
  Seat& seat = match->seats[static_cast<size_t>(seatIndex)];
  if (seat.finished) throw Refusal{"your run has ended"};
  if (trackMs < seat.trackMs) throw Refusal{"the track time went back"};
  int64_t score = seat.score;
  // An "out" carries no score and keeps the last one. It does not end the run either: the seat can
  // go on reporting until "finish".
  if (type != "out") {
    score = Integer(message, "score", 0, int64_t{1} << 40);
    if (score > match->level->totalScore) throw Refusal{"a score above the level's total"};
    if (score < seat.score) throw Refusal{"the score went down"};
  }
  int noteType = -1;
  int stars = seat.stars;
  if (type == "hit") {
    noteType = static_cast<int>(Integer(message, "note_type", 0, kNoteTypeCount - 1));
    stars = static_cast<int>(Integer(message, "stars", 0, 1'000'000));
    if (stars < seat.stars) throw Refusal{"the stars went down"};
  }
  // The person setting the simulated players' pace: the first seat still playing.
  const Seat* pacer = nullptr;
  // Being out is not tested here, so a person who is out but has not finished still sets the pace.
  for (const Seat& s : match->seats) {
    if (s.taken && s.real && !s.finished && !s.gone) {
      pacer = &s;
      break;
    }
  }
  seat.trackMs = trackMs;
  seat.score = score;
  seat.stars = stars;
  if (type == "out") seat.out = true;
  if (type == "finish") seat.finished = true;
  // Comes after the seat is updated, because PlayPacerNote reads the pacer's new star count. Hits
  // of the other people move only their own score; otherwise the simulated players would play one
  // note per person.
  if (noteType >= 0 && pacer == &seat) PlayPacerNote(*match, noteType);
  Broadcast(*match, BoardMessage(*match));
  if (type == "finish") CheckRaceEnd(*match);
}

// Plays one note for each simulated player still in the race. Once the pacer's stars reach
// countDown, failOdds grows by oddsDelta per note: the third such note is tested against three
// times oddsDelta, in thousandths. A player who drops out here still scores this note and is
// skipped from the next one on.
void MatchService::PlayPacerNote(Match& match, int noteType) {
  const Seat* pacer = nullptr;
  for (const Seat& s : match.seats) {
    if (s.taken && s.real && !s.finished && !s.gone) {
      pacer = &s;
      break;
    }
  }
  const int stars = pacer ? pacer->stars : 0;
  const NoteType type = static_cast<NoteType>(noteType);
  for (Seat& bot : match.seats) {
    if (!bot.taken || bot.real || bot.out) continue;
    if (stars >= bot.countDown) {
      bot.failOdds += BattleUserItem::oddsDelta;
      if (match.random.Range(0, 1000) < bot.failOdds) bot.out = true;
    }
    // With a skill of {2, 1} the draw is 0, 1 or 2, and the first two give a Perfect: two in
    // three.
    const auto [a, b] = bot.skill;
    bot.score += match.random.Range(0, a + b) < a ? RunRules::Perfect[type] : RunRules::Cool[type];
    bot.score = std::min(bot.score, match.level->totalScore);
  }
}

// Only sets the flag and tells the others; Rematch reads the flags when rematchAtMs is reached.
void MatchService::AskAgain(int64_t userId) {
  const auto [match, seat] = SeatOf(userId);
  if (!match || match->phase != Phase::Settled) throw Refusal{"no rematch is open"};
  match->seats[static_cast<size_t>(seat)].again = true;
  Broadcast(*match, Json{{"type", "again"}, {"match_id", std::to_string(match->id)}, {"seat", seat}});
}

// While forming, the seat is emptied for someone else, and the last person to go deletes the
// match, so callers holding a Match reference must check that it still exists. Later the seat
// stays as a row on the board but is marked gone, which hides it from SeatOf and Broadcast.
void MatchService::Leave(int64_t userId) {
  const auto [match, seatIndex] = SeatOf(userId);
  if (!match) return;
  Seat& seat = match->seats[static_cast<size_t>(seatIndex)];
  if (match->phase == Phase::Forming) {
    seat = Seat{};
    const bool empty = std::none_of(match->seats.begin(), match->seats.end(), [](const Seat& s) { return s.taken; });
    if (empty) {
      if (forming_ == match->id) forming_ = 0;
      matches_.erase(match->id);
    }
    return;
  }
  seat.gone = true;
  seat.again = false;
  // A leaver counts as finished, since the race would otherwise wait for reports that cannot come.
  // In the Ending phase CheckRaceEnd returns at once.
  if (match->phase == Phase::Running || match->phase == Phase::Ending) {
    seat.out = true;
    seat.finished = true;
    Broadcast(*match, BoardMessage(*match));
    CheckRaceEnd(*match);
  }
}

// An advance of 120 ms runs as 50, 50 and 20. The "clock" answer is sent last, after whatever the
// steps caused to be sent.
void MatchService::AdvanceClock(ConnectionId connection, const Json& message) {
  int64_t left = Integer(message, "advance_ms", 0, kMaxClockStepMs);
  // In small steps, so that what falls due happens in the order of its times.
  constexpr int64_t kStepMs = 50;
  while (left > 0) {
    const int64_t step = std::min(left, kStepMs);
    steppedNowMs_ += step;
    left -= step;
    RunDue();
  }
  outbox_.Send(connection, Json{{"type", "clock"}, {"now_ms", steppedNowMs_}}.dump());
}

void MatchService::Tick() { RunDue(); }

void MatchService::RunDue() {
  const int64_t now = Now();
  // The ids are copied first because leaving and rematching insert into and erase from matches_
  // during the loop. A match made by a rematch in this pass is not in the copy and waits for the
  // next one.
  std::vector<uint64_t> ids;
  for (const auto& [id, match] : matches_) ids.push_back(id);
  for (uint64_t id : ids) {
    const auto it = matches_.find(id);
    if (it == matches_.end()) continue;
    Match& match = *it->second;
    // People who did not come back in time are out (and leave a forming match).
    for (Seat& seat : match.seats) {
      if (!seat.taken || !seat.real || seat.gone || seat.droppedAtMs < 0) continue;
      if (now - seat.droppedAtMs < settings_.reconnectMs) continue;
      const int64_t userId = seat.userId;
      Leave(userId);
      // Leave may have deleted a forming match together with the seats being iterated, so the loop
      // must stop before it touches them again.
      if (!matches_.count(id)) break;
    }
    if (!matches_.count(id)) continue;
    if (match.phase == Phase::Forming && now >= match.formAtMs) Form(match);
    if (match.phase == Phase::Ending && now >= match.nextStepMs) EndStep(match);
    // Last of the three steps, because Rematch destroys the match that `match` refers to.
    if (match.phase == Phase::Settled && now >= match.rematchAtMs) Rematch(match);
  }
}

// Starts the race, whether the seats filled up, the wait ran out or a rematch was made. Clearing
// forming_ sends the next join to a new match.
void MatchService::Form(Match& match) {
  if (forming_ == match.id) forming_ = 0;
  match.phase = Phase::Running;
  for (Seat& seat : match.seats) {
    if (seat.taken) continue;
    seat = Seat{};
    seat.taken = true;
    // The draw is used directly as an index, so the name list must not be empty.
    seat.name = catalogue_.names[static_cast<size_t>(match.random.Range(0, static_cast<int>(catalogue_.names.size())))];
    seat.winRate = match.random.Range(1, 100);
  }
  // The level must be set before the messages below, which read its id, song name and total.
  // People without a connection miss "match" here and get it from SendCurrentState when they
  // return.
  DrawLevel(match);
  for (Seat& seat : match.seats) DrawRun(match, seat);
  for (size_t i = 0; i < match.seats.size(); ++i) {
    if (match.seats[i].real) SendToUser(match.seats[i].userId, MatchMessage(match, static_cast<int>(i)));
  }
}

// Clears what the previous race left, as rematch seats are copied whole. Name, win rate and
// droppedAtMs are kept. People return before the first draw, so they use none of the match's
// random numbers.
void MatchService::DrawRun(Match& match, Seat& seat) {
  seat.score = 0;
  seat.out = seat.finished = seat.again = false;
  seat.trackMs = 0;
  seat.stars = 0;
  seat.failOdds = 0;
  if (seat.real) return;
  seat.out = match.random.Range(0, 100) < kOutAtStartPercent;
  seat.skill = BattleUserItem::checkNums[static_cast<size_t>(match.random.Range(0, 3))];
  // The star count from which the player may drop out, 0, 1 or 2 by their weights.
  int draw = match.random.Range(0, BattleUserItem::countDownNums[0] + BattleUserItem::countDownNums[1] +
                                         BattleUserItem::countDownNums[2]);
  // Walks the weights until the draw fits. With weights of 5, 3 and 2, say, a draw of 6 passes the
  // first, leaving 1, which is below 3, so countDown is 1.
  seat.countDown = 0;
  while (seat.countDown < 2 && draw >= BattleUserItem::countDownNums[static_cast<size_t>(seat.countDown)]) {
    draw -= BattleUserItem::countDownNums[static_cast<size_t>(seat.countDown)];
    ++seat.countDown;
  }
}

// previousLevel_ is shared by all matches of the service, so the level kept after a miss may come
// from another match.
void MatchService::DrawLevel(Match& match) {
  const auto& songs = catalogue_.songs;
  const int drawn = match.random.Range(0, static_cast<int>(songs.size()));
  // A drawn song without a battle level keeps the last one drawn; with none yet, the next song
  // of the list that has one is taken.
  for (size_t k = 0; k < songs.size(); ++k) {
    const size_t index = (static_cast<size_t>(drawn) + k) % songs.size();
    if (songs[index] && songs[index]->totalScore > 0) {
      previousLevel_ = static_cast<int>(index);
      break;
    }
    if (previousLevel_ >= 0) break;
  }
  // Needs at least one song in the catalogue with a total above 0, as previousLevel_ starts at -1.
  match.level = songs[static_cast<size_t>(previousLevel_)];
}

// Does nothing until every person has finished or gone. If the only person went out and then
// finished while a simulated player is still in, the match stays in Ending and its first step is
// due after endStepMs; had that person not gone out, it would settle at once.
void MatchService::CheckRaceEnd(Match& match) {
  if (match.phase != Phase::Running) return;
  bool anyInRace = false;
  for (const Seat& s : match.seats) {
    if (s.taken && s.real && !s.finished && !s.gone) return;
    anyInRace = anyInRace || (s.taken && s.real && !s.gone && !s.out);
  }
  match.phase = Phase::Ending;
  const bool botsOut =
      std::all_of(match.seats.begin(), match.seats.end(), [](const Seat& s) { return !s.taken || s.real || s.out; });
  // A person who finished the song in the race ends it at once; otherwise the simulated players
  // still in it score on until they are out.
  if (anyInRace || botsOut) {
    Settle(match);
  } else {
    match.nextStepMs = Now() + settings_.endStepMs;
  }
}

// One round for the simulated players left after the people are done. Each round raises a score by
// at least 91 even after rounding, and passing the total forces the player out, so the rounds come
// to an end.
void MatchService::EndStep(Match& match) {
  const int64_t total = match.level->totalScore;
  for (Seat& bot : match.seats) {
    if (!bot.taken || bot.real || bot.out) continue;
    bot.score += match.random.Range(100, 500);
    // Rounds down to a multiple of ten: 1234 plus 317 gives 1551, which becomes 1550.
    bot.score -= bot.score % 10;
    // The score must beat a random 30 to 80 percent of the total before a one-in-two draw can end
    // the run. With a total of 10000, a score of 2900 cannot go out here, while 8100 passes the
    // first test each time.
    if (match.random.Range(0.3f, 0.8f) * static_cast<float>(total) < static_cast<float>(bot.score)) {
      if (match.random.Range(0, 2) == 0) bot.out = true;
    }
    if (bot.score > total) {
      bot.score = total;
      bot.out = true;
    }
    AutoAgain(match, bot);
  }
  Broadcast(match, BoardMessage(match));
  const bool botsOut =
      std::all_of(match.seats.begin(), match.seats.end(), [](const Seat& s) { return !s.taken || s.real || s.out; });
  if (botsOut) {
    Settle(match);
  } else {
    // Counted from the planned time rather than from now, so a late tick does not stretch the
    // rhythm; missed steps are made up one per pass.
    match.nextStepMs += settings_.endStepMs;
  }
}

// Applies only to simulated players who are out. One who went out in an end step draws there and,
// if that failed, again in Settle: 25 percent plus a quarter of the remaining 75, about 44
// percent.
void MatchService::AutoAgain(Match& match, Seat& seat) {
  if (seat.real || !seat.out || seat.again) return;
  if (match.random.Range(0, 100) < kAgainPercent) seat.again = true;
}

// The standing is final from here, since reports are refused outside Running. Also opens the
// window for "again", which closes at rematchAtMs.
void MatchService::Settle(Match& match) {
  match.phase = Phase::Settled;
  for (Seat& seat : match.seats) AutoAgain(match, seat);
  match.rematchAtMs = Now() + settings_.rematchMs;
  Broadcast(match, ResultMessage(match));
}

// Those who asked keep their seat numbers in the new match, and Form fills the other seats with
// simulated players at once, without a queue.
void MatchService::Rematch(Match& match) {
  const uint64_t oldId = match.id;
  auto next = std::make_unique<Match>();
  next->seats.resize(match.seats.size());
  bool anyPerson = false;
  for (size_t i = 0; i < match.seats.size(); ++i) {
    const Seat& seat = match.seats[i];
    if (!seat.taken || !seat.again || seat.gone) {
      if (seat.taken && seat.real && !seat.gone) SendToUser(seat.userId, Json{{"type", "closed"}, {"match_id", std::to_string(oldId)}});
      continue;
    }
    // The copy includes droppedAtMs, so a person who asked and then lost the connection keeps the
    // same reconnect deadline in the new match.
    next->seats[i] = seat;
    anyPerson = anyPerson || seat.real;
  }
  // Simulated players do not play on alone. Erasing the match also frees the seats of the people
  // who did not ask.
  if (!anyPerson) {
    matches_.erase(oldId);
    return;
  }
  // The seats of those who did not ask are freed before the new match is made.
  for (Seat& seat : match.seats) seat.gone = true;
  next->id = nextMatchId_++;
  next->seed = random_.NextU64();
  next->random = engine::Random(next->seed);
  // Refers to the Match itself, which stays in place when its unique_ptr moves into the map.
  // `match` is invalid after the erase below, so only `made` may be used from there on.
  Match& made = *next;
  matches_[next->id] = std::move(next);
  matches_.erase(oldId);
  Form(made);
}

// Includes people whose connection is down, as they still hold their seats, but not those who have
// gone.
std::vector<MatchService::HeldSeat> MatchService::HeldSeats() const {
  std::vector<HeldSeat> held;
  for (const auto& [id, match] : matches_) {
    for (const Seat& s : match->seats) {
      if (s.taken && s.real && !s.gone) held.push_back({s.userId, s.droppedAtMs});
    }
  }
  return held;
}

// Looks through the seats of all matches; simulated players and people who have gone are not
// found. The pointer is valid only until that match is erased, and without a seat the result is
// null and -1.
std::pair<MatchService::Match*, int> MatchService::SeatOf(int64_t userId) {
  for (auto& [id, match] : matches_) {
    for (size_t i = 0; i < match->seats.size(); ++i) {
      const Seat& s = match->seats[i];
      if (s.taken && s.real && !s.gone && s.userId == userId) return {match.get(), static_cast<int>(i)};
    }
  }
  return {nullptr, -1};
}

// Returns seat indexes, best score first. Scores of 300, 500 and 300 give 1, 0, 2. Being out or
// gone does not lower a row.
std::vector<int> MatchService::Standing(const Match& match) const {
  std::vector<int> order;
  for (size_t i = 0; i < match.seats.size(); ++i) {
    if (match.seats[i].taken) order.push_back(static_cast<int>(i));
  }
  // Equal scores stand in seat order, so every board shows the same rows in the same order.
  std::stable_sort(order.begin(), order.end(), [&match](int a, int b) {
    return match.seats[static_cast<size_t>(a)].score > match.seats[static_cast<size_t>(b)].score;
  });
  return order;
}

// `seat` is the recipient's own, so the text differs per person and cannot go through Broadcast.
// It is also sent in mid-race to someone returning, so "out" shows the state at that moment.
Json MatchService::MatchMessage(const Match& match, int seat) const {
  Json players = Json::array();
  for (size_t i = 0; i < match.seats.size(); ++i) {
    const Seat& s = match.seats[i];
    Json player = {{"seat", i}, {"real", s.real}, {"name", s.name}, {"win_rate", s.winRate}, {"out", s.out}};
    player["user_id"] = s.real ? Json(std::to_string(s.userId)) : Json(nullptr);
    players.push_back(std::move(player));
  }
  return {{"type", "match"},
          {"match_id", std::to_string(match.id)},
          {"seed", match.seed},
          {"seat", seat},
          {"level_id", match.level->levelId},
          {"song_name", match.level->songName},
          {"total_score", match.level->totalScore},
          {"players", std::move(players)}};
}

Json MatchService::BoardMessage(const Match& match) const {
  Json rows = Json::array();
  for (int i : Standing(match)) {
    const Seat& s = match.seats[static_cast<size_t>(i)];
    rows.push_back({{"seat", i}, {"score", s.score}, {"out", s.out}});
  }
  return {{"type", "board"}, {"match_id", std::to_string(match.id)}, {"rows", std::move(rows)}};
}

// Places are not shared on a tie: 900, 900 and 400 give places 1, 2 and 3 with 50, 25 and 0 coins,
// the lower seat of the tied pair coming first. Simulated players take places and coins like
// people.
Json MatchService::ResultMessage(const Match& match) const {
  Json standing = Json::array();
  int place = 0;
  for (int i : Standing(match)) {
    const Seat& s = match.seats[static_cast<size_t>(i)];
    ++place;
    const int coins = place == 1 ? kFirstCoins : place == 2 ? kSecondCoins : 0;
    Json row = {{"place", place}, {"seat", i}, {"real", s.real}, {"name", s.name}, {"score", s.score}, {"coins", coins}};
    row["user_id"] = s.real ? Json(std::to_string(s.userId)) : Json(nullptr);
    standing.push_back(std::move(row));
  }
  return {{"type", "result"},
          {"match_id", std::to_string(match.id)},
          {"rematch_ms", settings_.rematchMs},
          {"standing", std::move(standing)}};
}

// Without a connection the message is dropped, not stored; the player catches up through
// SendCurrentState.
void MatchService::SendToUser(int64_t userId, const Json& message) {
  const auto it = connectionOfUser_.find(userId);
  if (it != connectionOfUser_.end()) outbox_.Send(it->second, message.dump());
}

// The text is built once and sent unchanged to each connected person who still holds a seat. Leave
// marks its seat gone first, so the leaver does not get the board that follows.
void MatchService::Broadcast(const Match& match, const Json& message) {
  const std::string text = message.dump();
  for (const Seat& s : match.seats) {
    if (!s.taken || !s.real || s.gone) continue;
    if (const auto it = connectionOfUser_.find(s.userId); it != connectionOfUser_.end()) outbox_.Send(it->second, text);
  }
}

// "match" goes ahead of the board or result because it names the players and the level those rows
// belong to. An Ending match still shows a board, as its scores are moving.
void MatchService::SendCurrentState(ConnectionId connection, const Match& match, int seat) {
  if (match.phase == Phase::Forming) {
    outbox_.Send(connection, Json{{"type", "queued"},
                                  {"match_id", std::to_string(match.id)},
                                  {"seat", seat},
                                  {"wait_ms", std::max<int64_t>(0, match.formAtMs - Now())}}
                                 .dump());
    return;
  }
  outbox_.Send(connection, MatchMessage(match, seat).dump());
  outbox_.Send(connection, (match.phase == Phase::Settled ? ResultMessage(match) : BoardMessage(match)).dump());
}

// The answer goes to the user's current connection, which stays open, and the match carries on as
// before.
void MatchService::Refuse(int64_t userId, const std::string& reason) {
  std::fprintf(stderr, "temposight-server: match report of user %lld refused: %s\n", static_cast<long long>(userId),
               reason.c_str());
  SendToUser(userId, Json{{"type", "refused"}, {"reason", reason}});
}

}  // namespace game_server
