#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "meta/BattleLink.h"
#include "meta/BattleUserData.h"

// The four players of the online battle, kept for the match screen, the live board and the end
// screen. Slot 0 is the local player; slots 1 to 3 are generated opponents. Lives on a persistent
// object made on first use.
namespace engine {
class Image;
}

class BattleManager : public engine::Component {
 public:
  static constexpr int kPlayerNum = 4;
  // The content server's robot avatars are numbered in this range (last one inclusive).
  static constexpr int kFirstAvatar = 100;
  static constexpr int kLastAvatar = 998;

  std::vector<BattleUserDataPtr> UserList;

  static BattleManager* Instance();
  static bool HasInstance();

  void Awake() override;
  void OnDestroy() override;
  // Delivers the avatar downloads that have ended.
  void Update() override;

  // Prepares the four players; on a rematch the opponents that asked for one stay.
  void Match(bool again);
  std::string RandomName() const;
  // Fetches a random robot avatar for slot `index` (from the device, else the content server).
  void RandomAvatar(int index);
  bool HasPendingAvatars() const { return pendingDownloads_ > 0; }
  // Shows the player's avatar on `image`, or `fallback` while it has none.
  static void ShowAvatar(engine::Image* image, const BattleUserData& user, const std::string& fallback);
  // The local player's record.
  const BattleUserDataPtr& LocalPlayer() const { return UserList.front(); }

  // The battle is played with the game server's match service: people and the server's
  // simulated players in the seats, the boards and the standing from the server.
  bool online() const { return online_; }
  BattleLink& link() { return link_; }
  // The battle of the device after all (the server could not be reached).
  void FallBackToDevice();
  // Counts the matches the server has drawn for this player; a screen compares it with the one it shows.
  uint64_t matchSerial() const { return matchSerial_; }
  // The slot of a server seat (-1 if no record holds it) and a slot's place in the last board (4 if absent).
  int SlotOfSeat(int seat) const;
  int BoardPosition(const BattleUserData& user) const;
  // The server's standing on the records; the coins of the player's place are credited once per
  // match, however often the standing comes (a reconnect sends it again). The player's place.
  int ApplyStanding();
  // Leaves the online match (back to the menu).
  void LeaveOnline();
  // Queued for a live match or between its runs: the server's times (the finding time, the
  // rematch window) are the wall clock's.
  bool InLiveMatch() const;

 private:
  void FillLocalPlayer(BattleUserData& user);
  void FillOpponent(int index, BattleUserData& user);
  void LoadAvatar(int index, uint64_t ticket, const std::string& path);
  // The battle of the device: generated opponents, kept on a rematch when they asked.
  void MatchOnDevice(bool again);
  void JoinOnline();
  void ApplyMatch();
  void ApplyBoard();
  void ApplyAgain();

  BattleLink link_;
  bool online_ = false;
  uint64_t matchSerial_ = 0;
  uint64_t boardSeen_ = 0;
  std::string creditedMatch_;

  // Bumped whenever a slot gets a new occupant, so a late avatar never lands on the next one.
  std::array<uint64_t, kPlayerNum> avatarTickets_{};
  int pendingDownloads_ = 0;
};
