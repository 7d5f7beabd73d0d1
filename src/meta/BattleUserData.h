#pragma once
#include <memory>
#include <string>

namespace engine {
struct Sprite;
}

// One player of a battle: the local player in slot 0, a generated opponent in slots 1 to 3. The
// four records live as long as the battle manager and are refilled for every match.
class BattleUserData {
 public:
  // Owned by the record: dropped by Clear.
  std::shared_ptr<engine::Sprite> avatar;
  std::string userName;
  // "8888" for the local player, "1" to "3" for opponents; empty while the slot is free.
  std::string id;
  std::string country;
  bool isDeath = false;
  bool isAgain = false;
  bool isWin = false;
  int score = 0;
  // The place (1 to 4) once the end screen has given places; 0 before.
  int rank = 0;
  int winRate = 0;
  // A person matched through the game server (a simulated player otherwise), and the seat the
  // server gave the player (-1 in a battle played on the device).
  bool real = false;
  int seat = -1;

  void Clear();
  bool IsLocalPlayer() const;
  // The picture of a player who has no avatar of their own.
  const char* DefaultAvatar() const;
};

using BattleUserDataPtr = std::shared_ptr<BattleUserData>;
