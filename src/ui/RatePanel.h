#pragma once
#include <vector>

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

// Asks for a store rating after a run (rate form) and doubles as the back key's exit prompt
// (exit form).
class RatePanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  bool isExit = false;
  int starNum = 1;
  engine::Ref<engine::GameObject> rateNode;
  engine::Ref<engine::GameObject> adExitNode;
  engine::Ref<engine::GameObject> adNode;
  engine::Ref<engine::GameObject> closeBtn;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> exitText;
  engine::Ref<engine::Text> notText;

  void SetIsExit(bool value);
  void StarTouch(int num);
  void RateUs();
  void CloseClick();
  void NoNowClick();
  void Exit();

 private:
  engine::GameObject* StarGroup() const;
  void AnimateStars(engine::GameObject* group);
  void SetStarLooks(engine::GameObject* group, int filled);
};
