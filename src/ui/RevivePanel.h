#pragma once

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

// Offered when the last hit point is lost: a countdown, then the give-up control; the player
// revives for coins or for a rewarded video, or gives up into the failure.
class RevivePanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  engine::Ref<engine::GameObject> cancelText;
  engine::Ref<engine::Image> fillImage;
  engine::Ref<engine::Text> timeText;
  engine::Ref<engine::Text> coinText;
  engine::Ref<engine::Text> revivecoinText;
  bool isTimeEnd = false;
  float reviveTime = 0.0f;

  void Start() override;
  void Update() override;
  void RefreshUI() override;
  void RefreshCoin();

  void VideoBtnClic();
  void CoinBtnClick();
  void CancelClick();
  void TouchClick();
  // The video was watched to its end (main thread).
  void GrantVideoRevive();

  void GameRevive();
  void GameOver();

 private:
  void ShowTimeLeft();
  bool started_ = false;
};
