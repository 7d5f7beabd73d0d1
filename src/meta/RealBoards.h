#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/Component.h"
#include "meta/PendingScores.h"
#include "meta/RankManager.h"

class ReplayData;

// The game side of the server's boards of verified scores. After each run of a signed-in player
// its score and replay join the waiting scores (PendingScores) and are sent to the game server,
// which plays the replay again before it keeps the score; scores that got no answer are sent
// again at the next start or the next run. The boards shown to a signed-in player are asked of
// the server and handed to RankManager, which merges them with the generated ones. Offline or
// signed out, nothing of this shows. One per process, persistent.
class RealBoards : public engine::Component {
 public:
  // Rows asked for from the top of a board: the panel's list and the results' top four.
  static constexpr int kTopSpan = 50;
  // A board fetched this recently (unscaled seconds) is not asked for again on a panel's refresh.
  static constexpr double kFreshSeconds = 10.0;
  static constexpr const char* kFolder = "/boards";
  // How often waiting scores look for a sign-in to be sent with (unscaled seconds).
  static constexpr double kSendCheckSeconds = 0.5;

  static RealBoards* Instance();
  static bool HasInstance();
  // Signed in with the social login and known to the game server by an account id.
  static bool SignedIn();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // A recorded run ended: a signed-in player's score waits to be sent, and sending starts.
  void RunRecorded(const ReplayData& replay);
  // The server's board of a level is fetched unless a fresh one is known or one is on its way.
  void Want(int levelId);

  // A send or a board request is under way, or waiting scores could be sent now.
  bool Busy() const;
  size_t WaitingCount() const { return pending_ ? pending_->entries().size() : 0; }

  // What the answers said, for the scripted sessions: "none", "accepted", "refused", "failed".
  std::string lastOutcome = "none";
  std::string lastRefusal;
  int accepted = 0;
  int refused = 0;

 private:
  bool CanSend() const;
  // The first waiting score of the signed-in player not sent in this round, or null.
  const PendingScore* NextToSend() const;
  void SendNext();
  void OnSubmitted(const std::string& fileName, int levelId, int status, const std::string& body);
  void Fetch(int levelId);
  void OnTop(int levelId, bool ok, const std::string& body);
  void OnMine(RankManager::RealBoard board, bool ok, const std::string& body);
  void Fetched(int levelId);

  std::unique_ptr<PendingScores> pending_;
  bool sendWanted_ = true;
  bool sending_ = false;
  double nextSendCheck_ = 0.0;
  std::set<std::string> sentThisRound_;
  std::set<int> fetching_;
  // Levels whose board changed while it was being fetched: asked for again.
  std::set<int> stale_;
  std::map<int, double> fetchedAt_;
};
