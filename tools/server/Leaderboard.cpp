/*
 * Turns score submissions and board requests into JSON answers, holding no state beyond references
 * to the store and the verifier. A submission passes the verifier first and reaches the store once
 * accepted; a board request just reads the store.
 */
#include "Leaderboard.h"

#include <algorithm>
#include <cstdio>

namespace game_server {

namespace {
using Json = nlohmann::ordered_json;
}  // namespace

Leaderboard::Leaderboard(BoardStore& store, ReplayVerifier& verifier) : store_(store), verifier_(verifier) {}

Json Leaderboard::Submit(int64_t userId, int64_t levelId, int64_t score, std::string_view replay, int64_t now) {
  ReplayVerifier::Verdict verdict;
  try {
    verdict = verifier_.Verify(replay, levelId, score);
  } catch (const ReplayVerifier::Busy&) {
    throw Refusal{503, "the server is verifying other replays; try again"};
  }
  if (!verdict.accepted) {
    std::fprintf(stderr, "temposight-server: user %lld: score %lld of level %lld refused: %s\n",
                 static_cast<long long>(userId), static_cast<long long>(score), static_cast<long long>(levelId),
                 verdict.reason.c_str());
    throw Refusal{422, "score refused: " + verdict.reason};
  }
  // The score the verifier returned is stored, not the claimed one. Keeping it comes before the
  // reads below, so best, place and total already reflect this run.
  const bool improved = store_.KeepBest(userId, levelId, verdict.score, replay, now);
  Json data;
  data["level_id"] = levelId;
  data["score"] = verdict.score;
  data["best"] = store_.Best(userId, levelId).value_or(verdict.score);
  data["improved"] = improved;
  data["place"] = store_.PlaceOf(userId, levelId).value_or(0);
  data["total"] = store_.Count(levelId);
  return data;
}

Json Leaderboard::Around(int64_t levelId, std::optional<int64_t> userId, int64_t span) {
  span = std::clamp<int64_t>(span, 0, kMaxSpan);
  const int64_t total = store_.Count(levelId);
  const std::optional<int64_t> place = userId ? store_.PlaceOf(*userId, levelId) : std::nullopt;
  const int64_t rows = 2 * span + 1;
  // The window slides to stay on the board. With 10 players and span 2, rows is 5: place 9 gives
  // min(7, 6) = 6, so rows 6 to 10; place 1 gives min(-1, 6), raised to 1. A board shorter than
  // the window also starts at 1.
  const int64_t first = place ? std::max<int64_t>(1, std::min(*place - span, total - rows + 1)) : 1;
  Json list = Json::array();
  for (const BoardRow& row : store_.Rows(levelId, first, rows)) {
    list.push_back({{"place", row.place},
                    {"user_id", std::to_string(row.userId)},
                    {"user_name", row.userName},
                    {"score", row.score}});
  }
  Json data;
  data["level_id"] = levelId;
  data["total"] = total;
  data["place"] = place ? Json(*place) : Json(nullptr);
  data["rows"] = std::move(list);
  return data;
}

}  // namespace game_server
