// Lane-weight sets as the spawner uses them: bounded weights, a draw pool of a few entries whatever
// the numbers, draws that only give the moves the set names.
#include <cmath>

#include "FuzzEngine.h"
#include "content/ContentLimits.h"
#include "engine/random/Random.h"
#include "gameplay/LaneMovePool.h"
#include "gameplay/LevelFileReader.h"
#include "gameplay/NoteManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Random random(size);
  for (const PathData& set : LevelFileReader::ReadPathWeights(FuzzText(data, size))) {
    LaneMovePool pool;
    NoteManager::PathInit(pool, set.Count0Weight, set.Count1Weight, set.Count2Weight, set.Count3Weight);
    if (pool.Entries().size() > 7) __builtin_trap();
    for (int i = 0; i < 8 && !pool.Empty(); ++i) {
      const int move = pool.Draw(random);
      if (move < -3 || move > 3) __builtin_trap();
    }
    for (float offset : set.SingleOffset) {
      if (!std::isfinite(offset) || std::fabs(offset) > ContentLimits::kMaxOffset) __builtin_trap();
    }
  }
  return 0;
}
