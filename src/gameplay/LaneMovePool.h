#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {
class Random;
}

// Lane moves with their weights. A draw picks a move in proportion to its weight, exactly as a
// uniform pick from a list holding each move `weight` times in order would, but without building
// that list: a weight of a million costs one entry, not a million.
class LaneMovePool {
 public:
  // A weight of zero or less adds nothing.
  void Add(int move, int weight);
  void Clear();
  bool Empty() const { return moves_.empty(); }
  // Sum of the weights (the length of the list the pool stands for).
  int64_t TotalWeight() const { return ends_.empty() ? 0 : ends_.back(); }
  // One move, drawn with one call to `random`; 0 when the pool is empty.
  int Draw(engine::Random& random) const;
  // The moves that pass `keep`, with their weights.
  LaneMovePool Where(const std::function<bool(int move)>& keep) const;
  // (move, weight) in the order they were added.
  std::vector<std::pair<int, int>> Entries() const;

 private:
  std::vector<int> moves_;
  std::vector<int64_t> ends_;  // running sum of the weights up to and including each move
};
