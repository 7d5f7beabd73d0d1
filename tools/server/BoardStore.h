#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game_server {

// One place of a level's board.
struct BoardRow {
  int64_t place = 0;  // from 1
  int64_t userId = 0;
  std::string userName;
  int64_t score = 0;
};

// Each player's best verified score per level, with the replay that proved it. Places run by score,
// highest first; among equal scores the one reached first stands higher. Safe to call from many
// threads; a write is durable when the call returns; failures throw StoreError.
class BoardStore {
 public:
  virtual ~BoardStore() = default;

  // Keeps `score` (with its replay) as the user's best of `levelId` when it beats the stored one;
  // true when it did. `now` orders equal scores.
  virtual bool KeepBest(int64_t userId, int64_t levelId, int64_t score, std::string_view replay, int64_t now) = 0;
  // The user's best of the level, if any.
  virtual std::optional<int64_t> Best(int64_t userId, int64_t levelId) = 0;
  // The user's place on the level's board, if the user is on it.
  virtual std::optional<int64_t> PlaceOf(int64_t userId, int64_t levelId) = 0;
  // Up to `count` rows from place `firstPlace` on.
  virtual std::vector<BoardRow> Rows(int64_t levelId, int64_t firstPlace, int64_t count) = 0;
  // Players on the level's board.
  virtual int64_t Count(int64_t levelId) = 0;
};

}  // namespace game_server
