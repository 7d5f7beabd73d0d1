/*
 * Keeps moves and running weight sums in two parallel vectors, so a draw is a binary search and a
 * single weight is the difference of neighbouring sums.
 */
#include "gameplay/LaneMovePool.h"

#include <algorithm>
#include <climits>

#include "engine/random/Random.h"

void LaneMovePool::Add(int move, int weight) {
  if (weight <= 0) return;
  moves_.push_back(move);
  ends_.push_back(TotalWeight() + weight);
}

void LaneMovePool::Clear() {
  moves_.clear();
  ends_.clear();
}

int LaneMovePool::Draw(engine::Random& random) const {
  if (moves_.empty()) return 0;
  // Content bounds the weights far below INT_MAX, where the generator's int draw serves; beyond,
  // a 64-bit draw keeps every move reachable.
  const int64_t total = TotalWeight();
  // The pick must stay below the total, or the search would run past the last move.
  const int64_t pick = total <= INT_MAX ? random.Range(0, static_cast<int>(total))
                                        : static_cast<int64_t>(random.NextU64() % static_cast<uint64_t>(total));
  // Weights 2 and 3 give ends 2 and 5: picks 0 and 1 take the first move, 2 to 4 the second.
  const auto it = std::upper_bound(ends_.begin(), ends_.end(), pick);
  return moves_[static_cast<size_t>(it - ends_.begin())];
}

LaneMovePool LaneMovePool::Where(const std::function<bool(int move)>& keep) const {
  LaneMovePool kept;
  int64_t start = 0;
  for (size_t i = 0; i < moves_.size(); ++i) {
    if (keep(moves_[i])) kept.Add(moves_[i], static_cast<int>(ends_[i] - start));
    // Advances past dropped moves too, otherwise their weight would fall to the next kept one.
    start = ends_[i];
  }
  return kept;
}

std::vector<std::pair<int, int>> LaneMovePool::Entries() const {
  std::vector<std::pair<int, int>> entries;
  int64_t start = 0;
  for (size_t i = 0; i < moves_.size(); ++i) {
    entries.emplace_back(moves_[i], static_cast<int>(ends_[i] - start));
    start = ends_[i];
  }
  return entries;
}
