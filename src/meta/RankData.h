#pragma once
#include <memory>

#include "player/PersonData.h"

// One entry of a song's leaderboard. Entries are shared: a panel keeps its own player entry and
// finds it on the board by identity, so a later change of its score shows without re-sorting.
class RankData {
 public:
  PersonData Person;
  int score = 0;
  // A person's verified best from the game server's board, not a generated entry.
  bool real = false;

  // The user id, empty when not set.
  std::string UserId() const { return Person.userId.value_or(""); }
  std::string Name() const { return Person.name.value_or(""); }
};

using RankDataPtr = std::shared_ptr<RankData>;
