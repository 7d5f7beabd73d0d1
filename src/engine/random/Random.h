#pragma once
#include <array>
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
  // The whole generator state, to carry a sequence on from a saved point (a replayed run).
  using State = std::array<uint64_t, 4>;
  State GetState() const { return {s_[0], s_[1], s_[2], s_[3]}; }
  // An all-zero state would stay zero for ever; it is refused (false) and the state kept.
  bool SetState(const State& state);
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
