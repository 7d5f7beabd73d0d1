#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "BoardStore.h"
#include "ReplayVerifier.h"

namespace game_server {

// The boards of real players: a score is kept only when its replay, played again here, proves it;
// each player keeps a best per level. The answers are the `data` of the API's envelope.
class Leaderboard {
 public:
  // A refusal with its HTTP status.
  struct Refusal {
    int code;
    std::string message;
  };

  // The most rows either side of a player a board answer holds.
  static constexpr int64_t kMaxSpan = 50;

  Leaderboard(BoardStore& store, ReplayVerifier& verifier);

  // Verifies and keeps a score of `userId`; throws Refusal when the replay does not prove it.
  nlohmann::ordered_json Submit(int64_t userId, int64_t levelId, int64_t score, std::string_view replay,
                                int64_t now);
  // The level's board: `span` places either side of the player (2 * span + 1 rows where the
  // board holds them, so a player near the top or bottom sees more on the other side), or from
  // the top when the player is not on it or none is named.
  nlohmann::ordered_json Around(int64_t levelId, std::optional<int64_t> userId, int64_t span);

 private:
  BoardStore& store_;
  ReplayVerifier& verifier_;
};

}  // namespace game_server
