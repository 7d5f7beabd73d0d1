#pragma once

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Text;
}

// The coin shop: the balance and a video that earns coins. On the back-key stack.
class CoinShop : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  // Offers of BuyClick.
  static constexpr int kVideoCoins = 0;

  engine::Ref<engine::Text> coinText;
  // Where collected coins fly to.
  engine::Ref<engine::GameObject> coinObj;

  void RefreshUI() override;
  void BuyClick(int type);
  // The coins video was watched to the end (main thread).
  void GrantVideoCoins();
  void RefreseCoin();
  void CloseClick();
};
