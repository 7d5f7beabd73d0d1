#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/random/Random.h"

// The bonus coin counter of the HUD: counts every coin picked up in a run into
// GameManager::ExtraCoinNum and stays shown until a second after the latest one.
class ExtraBonus : public engine::Component {
 public:
  void Start() override;
  void Update() override;
  void OnGetCoin();

  float time = 0.0f;
  bool isTimeCount = false;
  engine::GameObject* coinImg = nullptr;
  engine::GameObject* coinLight = nullptr;
  engine::GameObject* coinText = nullptr;

  static constexpr float kShowSeconds = 1.0f;

 private:
  void Show(bool shown);
  void FlyCoin();
  void Land();
  // Which arc a coin flies is cosmetic: kept out of the game's random sequence.
  engine::Random flightRandom_{0xc01ULL};
};
