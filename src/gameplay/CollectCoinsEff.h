#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/random/Random.h"

// The coin-fly effect of rewards: ten coins burst around a point and fly along a curve into the
// coin counter, which pulses as each one lands. Purely a show: the reward is granted before it
// starts, and the coins take no presses, so a player pressing on loses nothing.
class CollectCoinsEff : public engine::Component {
 public:
  static constexpr int kCoins = 10;
  static constexpr const char* kCoinPrefab = "CoinEff/coin";

  // Flies the coins inside `parent` from around `starPos` to `endPos` (both in `parent`'s local
  // space); `scaleObj` (may be null) pulses as each coin lands.
  void CollectCoin(engine::Transform* parent, const glm::vec3& starPos, const glm::vec3& endPos,
                   engine::GameObject* scaleObj);
  // The usual call of the reward panels: from the centre of `parent` into `counter`, which pulses.
  void CollectCoinInto(engine::Transform* parent, engine::GameObject* counter);

 private:
  static engine::GameObject* MakeCoin(engine::Transform* parent);
  // Where the coins scatter is cosmetic: kept out of the game's random sequence.
  engine::Random scatter_{0xc011ec7ULL};
};
