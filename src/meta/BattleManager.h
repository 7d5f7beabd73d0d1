#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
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

 private:
  void FillLocalPlayer(BattleUserData& user);
  void FillOpponent(int index, BattleUserData& user);
  void LoadAvatar(int index, uint64_t ticket, const std::string& path);

  // Bumped whenever a slot gets a new occupant, so a late avatar never lands on the next one.
  std::array<uint64_t, kPlayerNum> avatarTickets_{};
  int pendingDownloads_ = 0;
};
