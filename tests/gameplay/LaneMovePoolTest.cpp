/*
 * Checks a weighted pool of lane moves against the plain list it replaces, in which a move appears
 * as often as its weight. The pool must draw the same moves from the same random numbers while
 * storing just one entry per move.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "engine/random/Random.h"
#include "gameplay/LaneMovePool.h"

namespace {

// The list the pool stands for: each move repeated `weight` times, in order.
std::vector<int> Expanded(const LaneMovePool& pool) {
  std::vector<int> list;
  for (const auto& [move, weight] : pool.Entries()) list.insert(list.end(), static_cast<size_t>(weight), move);
  return list;
}

TEST(LaneMovePoolTest, DrawsExactlyAsAUniformPickFromTheExpandedList) {
  LaneMovePool pool;
  // The weights add up to 14; the move 3 with weight 0 must never be drawn.
  for (const auto& [move, weight] : std::vector<std::pair<int, int>>{{0, 6}, {1, 3}, {-1, 3}, {2, 1}, {-2, 1}, {3, 0}})
    pool.Add(move, weight);
  const std::vector<int> list = Expanded(pool);
  ASSERT_EQ(list.size(), 14u);
  // Equal seeds keep both sides in step only if a draw takes as much from the generator as one
  // Range call. Index 7, for example, lies past the six zeros and gives move 1.
  engine::Random a(77), b(77);
  for (int i = 0; i < 2000; ++i) {
    const int expected = list[static_cast<size_t>(b.Range(0, static_cast<int>(list.size())))];
    ASSERT_EQ(pool.Draw(a), expected) << "draw " << i;
  }
}

TEST(LaneMovePoolTest, HugeWeightsCostOneEntryEach) {
  LaneMovePool pool;
  pool.Add(0, INT_MAX);
  pool.Add(1, INT_MAX);
  pool.Add(-1, 1);
  EXPECT_EQ(pool.Entries().size(), 3u);
  // The sum is 4294967295, too large for an int, hence the 2LL.
  EXPECT_EQ(pool.TotalWeight(), 2LL * INT_MAX + 1);
  engine::Random random(5);
  std::map<int, int> seen;
  // Move -1 has a chance of one in about four billion, so its absence is no failure.
  for (int i = 0; i < 200; ++i) ++seen[pool.Draw(random)];
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

TEST(LaneMovePoolTest, WhereKeepsTheWeightsOfTheMovesItKeeps) {
  LaneMovePool pool;
  pool.Add(0, 4);
  pool.Add(3, 2);
  pool.Add(-3, 5);
  const LaneMovePool kept = pool.Where([](int move) { return move >= 0; });
  EXPECT_EQ(kept.Entries(), (std::vector<std::pair<int, int>>{{0, 4}, {3, 2}}));
  EXPECT_TRUE(pool.Where([](int) { return false; }).Empty());
  engine::Random random(1);
  // An empty pool draws 0, which is no move.
  EXPECT_EQ(LaneMovePool().Draw(random), 0);
}

}  // namespace
