#pragma once

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class SkeletonAnimation;
class Text;
}  // namespace engine

// The gift box of a new calendar day, offered when the menu starts: the plain coins, twice as
// many for a watched rewarded video, or nothing when the player just closes it. Any way of
// closing records the day.
class DailyPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  static constexpr int kVideoCoin = 400;
  static int GetCoin() { return 200; }

  engine::Ref<engine::SkeletonAnimation> boxSkeleton;
  engine::Ref<engine::Text> coinText;
  engine::Ref<engine::GameObject> coinIcon;
  engine::Ref<engine::GameObject> videoBtn;
  engine::Ref<engine::GameObject> cancelBtn;

  void RefreshUI() override;
  // Enter takes the plain coins rather than giving the gift up.
  const char* DefaultHandler() const override { return "CancelClick"; }
  // Shows the offer's controls once the box has opened.
  void ObjVisible();
  void VideoBtnClic();
  void CancelClick();
  void CloseClick();
  // The video was watched to its end (main thread).
  void GrantVideoCoins();

 private:
  void ShowOffer(bool shown);
  // The video started while the day's gift was still open: it pays when watched, whatever
  // became of the panel meanwhile.
  bool videoForToday_ = false;
  void Grant(int coins);
  // The coins fly from the box into the menu's coin counter.
  void FlyCoins();
};
