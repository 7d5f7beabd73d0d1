/*
 * Spreads a 64-bit seed over four state words and derives integers and floats from NextU64. A
 * float or a non-empty integer range takes exactly one step of the sequence, while an empty
 * integer range takes none, which matters when a sequence is replayed.
 */
#include "engine/random/Random.h"

#include "engine/app/Engine.h"

namespace engine {

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Random& Random::Get() { return Engine::Get().random(); }

void Random::InitState(uint64_t seed) {
  // SplitMix advances `seed` by reference, so each word mixes a different value. The mixing is
  // one-to-one, so at most one word can be zero, never the whole state.
  for (auto& s : s_) s = SplitMix(seed);
}

bool Random::SetState(const State& state) {
  if ((state[0] | state[1] | state[2] | state[3]) == 0) return false;
  for (size_t i = 0; i < state.size(); ++i) s_[i] = state[i];
  return true;
}

uint64_t Random::NextU64() {
  // The result is taken from the state before it moves on, and `t` keeps the old s_[1], which is
  // overwritten below.
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened before subtracting, since INT_MAX - INT_MIN does not fit in int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Multiply-shift maps 64 random bits onto the span with negligible bias for game-sized spans.
  __extension__ using U128 = unsigned __int128;
  // The high half is floor(r * span / 2^64), always below span: with a span of 6, r = 2^63 gives
  // 3.
  const U128 product = static_cast<U128>(NextU64()) * span;
  // In 64 bits: the offset can exceed INT_MAX when the range spans most of int.
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(product >> 64));
}

double Random::RangeDouble(double minInclusive, double maxInclusive) {
  // The top 53 bits divided by 2^53 - 1, so the largest draw gives 1 and the maximum can be
  // reached.
  const double unit = static_cast<double>(NextU64() >> 11) * (1.0 / 9007199254740991.0);
  return minInclusive + (maxInclusive - minInclusive) * unit;
}

float Random::Range(float minInclusive, float maxInclusive) {
  return static_cast<float>(RangeDouble(minInclusive, maxInclusive));
}

float Random::value() { return Range(0.0f, 1.0f); }

}  // namespace engine
