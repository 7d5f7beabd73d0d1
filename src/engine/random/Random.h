#pragma once
#include <cstdint>

namespace engine {

// Seedable generator (xoshiro256**, seeded by splitmix64). The same seed gives the same sequence
// on every platform, unlike the standard distributions.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { InitState(seed); }
  // The generator of the current engine.
  static Random& Get();

  void InitState(uint64_t seed);
  uint64_t NextU64();
  // Integer in [minInclusive, maxExclusive); returns min when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // Float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  double RangeDouble(double minInclusive, double maxInclusive);
  // Float in [0, 1].
  float value();

 private:
  uint64_t s_[4];
};

}  // namespace engine
