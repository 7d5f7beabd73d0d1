#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "MatchCatalogue.h"
#include "MatchEndpoint.h"
#include "engine/random/Random.h"

namespace game_server {

// The live battles of real players: a queue, matches of up to four people with simulated players
// in the empty seats, the relay of each seat's reports into one board, the end of the race, the
// final standing with places and coins, and the rematch. Knows no sockets: a connection is an id,
// messages are JSON texts, and what goes out passes through the Outbox. Not thread-safe: the
// transport calls it from one thread. Time comes from `now` in milliseconds (a stepped clock in
// tests, moved by "clock" messages).
class MatchService : public MatchEndpoint {
 public:

  class Outbox {
   public:
    virtual ~Outbox() = default;
    virtual void Send(ConnectionId connection, const std::string& text) = 0;
    // Closes the connection (the transport then reports it Disconnected).
    virtual void Close(ConnectionId connection, const std::string& reason) = 0;
  };

  struct Settings {
    int seats = 4;
    // The last seat is taken within this time of the first player's join, drawn per match.
    int64_t findMinMs = 5000;
    int64_t findMaxMs = 10000;
    // A player whose connection drops keeps the seat this long.
    int64_t reconnectMs = 10000;
    // After the standing, those who ask for a rematch within this time play again.
    int64_t rematchMs = 6000;
    // The simulated players who are still in the race score on at this step once every person is done.
    int64_t endStepMs = 1500;
    // A message of a connection; more in a burst, or faster on average, closes it.
    double messagesPerSecond = 40.0;
    double messageBurst = 80.0;
    size_t maxNameBytes = 64;
    uint64_t seed = 1;
    // Match ids count up from here (processes that share matches each take a block of their own).
    uint64_t firstMatchId = 1;
    // Tests: time moves only by "clock" messages.
    bool steppedClock = false;
  };

  MatchService(MatchCatalogue catalogue, Settings settings, Outbox& outbox);

  void Connected(ConnectionId connection, int64_t userId) override { Connected(connection, userId, true); }
  // `greet` false: no "hello" (a connection moved here from another process has had its own).
  void Connected(ConnectionId connection, int64_t userId, bool greet);
  void Received(ConnectionId connection, std::string_view text) override;
  void Disconnected(ConnectionId connection) override;
  // Runs what is due at the current time (the real clock's transport calls it often).
  void Tick() override;
  // Milliseconds of the service's clock.
  int64_t Now() const;

  // A person holding a seat here, and since when the connection is down (-1: connected).
  struct HeldSeat {
    int64_t userId = 0;
    int64_t droppedAtMs = -1;
  };
  std::vector<HeldSeat> HeldSeats() const;
  // Whether a match is taking joins.
  bool IsForming() const { return forming_ != 0; }
  const Settings& settings() const { return settings_; }

 private:
  enum class Phase { Forming, Running, Ending, Settled };

  struct Seat {
    bool taken = false;
    bool real = false;
    int64_t userId = 0;
    std::string name;
    int winRate = 0;
    // Simulated players: skill (a Perfect with probability a / (a + b)), the star count from which
    // they may drop out and the drop-out odds counter in thousandths.
    std::pair<int, int> skill{2, 1};
    int countDown = 0;
    int failOdds = 0;
    int64_t score = 0;
    bool out = false;
    bool finished = false;
    bool again = false;
    bool gone = false;  // a person who did not come back in time
    int64_t trackMs = 0;
    int stars = 0;
    int64_t droppedAtMs = -1;  // a person's connection is down since
  };

  struct Match {
    uint64_t id = 0;
    uint64_t seed = 0;
    engine::Random random;
    Phase phase = Phase::Forming;
    int64_t formAtMs = 0;
    int64_t nextStepMs = 0;
    int64_t rematchAtMs = 0;
    std::optional<MatchCatalogue::Level> level;
    std::vector<Seat> seats;
  };

  struct Connection {
    int64_t userId = 0;
    double tokens = 0;
    int64_t refilledAtMs = 0;
  };

  struct Refusal {
    std::string reason;
  };

  bool TakeMessageAllowance(Connection& connection);
  void Handle(ConnectionId connection, int64_t userId, const nlohmann::json& message);
  void Join(ConnectionId connection, int64_t userId, const nlohmann::json& message);
  void Report(int64_t userId, const nlohmann::json& message, const std::string& type);
  void AskAgain(int64_t userId);
  void Leave(int64_t userId);
  void AdvanceClock(ConnectionId connection, const nlohmann::json& message);

  void RunDue();
  void Form(Match& match);
  void DrawRun(Match& match, Seat& seat);
  void DrawLevel(Match& match);
  void PlayPacerNote(Match& match, int noteType);
  void CheckRaceEnd(Match& match);
  void EndStep(Match& match);
  void Settle(Match& match);
  void AutoAgain(Match& match, Seat& seat);
  // The next match of those who asked, or nothing when no person did.
  void Rematch(Match& match);

  // The match and seat a user holds, if any.
  std::pair<Match*, int> SeatOf(int64_t userId);
  std::vector<int> Standing(const Match& match) const;
  nlohmann::json MatchMessage(const Match& match, int seat) const;
  nlohmann::json BoardMessage(const Match& match) const;
  nlohmann::json ResultMessage(const Match& match) const;
  void SendToUser(int64_t userId, const nlohmann::json& message);
  void Broadcast(const Match& match, const nlohmann::json& message);
  void SendCurrentState(ConnectionId connection, const Match& match, int seat);
  void Refuse(int64_t userId, const std::string& reason);

  MatchCatalogue catalogue_;
  Settings settings_;
  Outbox& outbox_;
  engine::Random random_;
  int64_t steppedNowMs_ = 0;
  uint64_t nextMatchId_ = 1;
  uint64_t forming_ = 0;  // the match new players join, 0 when none
  int previousLevel_ = -1;  // index of the song of the last battle level drawn
  std::map<uint64_t, std::unique_ptr<Match>> matches_;
  std::map<ConnectionId, Connection> connections_;
  std::map<int64_t, ConnectionId> connectionOfUser_;
};

}  // namespace game_server
