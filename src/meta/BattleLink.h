#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {
class WebSocketClient;
}

// The battle's side of the game server's match service: one connection for the queue, the match,
// the run's reports, the board, the standing and the rematch. Taken once a frame (Poll); what came
// is kept as the server sent it, for the battle manager to show.
class BattleLink {
 public:
  // A lost connection is made again within this, as long as the server keeps a seat for it.
  static constexpr int kReconnectMs = 10000;

  struct Player {
    int seat = 0;
    bool real = false;
    std::string name;
    int winRate = 0;
    bool out = false;
  };
  struct Row {
    int seat = 0;
    int score = 0;
    bool out = false;
  };
  struct Place {
    int place = 0;
    int seat = 0;
    int score = 0;
    int coins = 0;
  };
  struct Match {
    std::string id;
    int seat = -1;
    int levelId = 0;
    std::string songName;
    int totalScore = 0;
    std::vector<Player> players;
  };

  BattleLink();
  ~BattleLink();

  // A match address is set and the player holds a session of the game server.
  static bool Available();
  // Connects (if not connected) and joins the queue under `name`.
  void Join(const std::string& name);
  // Leaves the match and ends the connection.
  void Leave();
  // Takes what arrived; call once a frame.
  void Poll();

  void ReportHit(int trackMs, int score, int noteType, int stars);
  void ReportOut(int trackMs);
  void ReportFinish(int trackMs, int score);
  void AskAgain();

  // A connection is open or being made again.
  bool connected() const { return client_ != nullptr; }
  // The connection ended before any match came: the server cannot be reached or refused us.
  bool unreachable() const { return unreachable_; }
  // The match the server drew, and whether it is new since the last TakeMatch.
  const Match& match() const { return match_; }
  bool TakeMatch();
  // The latest board, best first; its version counts the boards received.
  const std::vector<Row>& board() const { return board_; }
  uint64_t boardVersion() const { return boardVersion_; }
  // The final standing of the current match, once the server gave it.
  const std::vector<Place>& standing() const { return standing_; }
  bool settled() const { return !standing_.empty(); }
  int rematchMs() const { return rematchMs_; }
  // Seats that asked for a rematch, in the order they asked (taken by TakeAgain).
  std::vector<int> TakeAgain();
  // The match ended for us without a rematch.
  bool closedMatch() const { return closedMatch_; }
  // The connection ended for good (the server closed it, or it stayed lost past the window).
  bool lost() const { return lost_; }

 private:
  void Send(const nlohmann::json& message);
  void Handle(const nlohmann::json& message);
  void OnMatch(const nlohmann::json& message);
  void OnBoard(const nlohmann::json& message);
  void OnResult(const nlohmann::json& message);
  void Ended(int code, const std::string& why);

  std::unique_ptr<engine::WebSocketClient> client_;
  // A connection left, kept while its closing handshake runs so that leaving never waits for it.
  std::unique_ptr<engine::WebSocketClient> closing_;
  std::string name_;
  bool joinPending_ = false;
  bool unreachable_ = false;
  bool newMatch_ = false;
  bool closedMatch_ = false;
  bool lost_ = false;
  Match match_;
  std::vector<Row> board_;
  uint64_t boardVersion_ = 0;
  std::vector<Place> standing_;
  int rematchMs_ = 0;
  std::vector<int> again_;
};
