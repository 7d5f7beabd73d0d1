#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

class ThemePanel;

// One entry of the theme panel: a scene look that can be previewed, unlocked and ticked for use.
class ThemeItem : public engine::Component {
 public:
  enum class UnlockType { FREE = 0, VIDEO = 1, COIN = 2, STAR = 5 };
  // Template kind that counts as unlocked from the start.
  static constexpr int kOwnedKind = 4;
  static constexpr int kCoinUnlock = 0;
  static constexpr int kVideoUnlock = 1;

  int id = 2;
  int unlockKind = static_cast<int>(UnlockType::FREE);
  int unlockValue = 5;
  std::string title;
  std::string tip;
  bool IsSelect = false;
  bool IsCheck = false;

  engine::Ref<ThemePanel> root;
  engine::Ref<engine::Image> bgImage;
  engine::Ref<engine::GameObject> lightImage;
  engine::Ref<engine::Button> selectBtn;
  engine::Ref<engine::Image> selectSp;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Button> coinUnlcokBtn;
  engine::Ref<engine::Text> coinNumText;
  engine::Ref<engine::Button> videoUnlockBtn;
  engine::Ref<engine::Text> videoNumText;
  engine::Ref<engine::GameObject> starBg;
  engine::Ref<engine::Image> starProgress;
  engine::Ref<engine::Text> starValueText;

  UnlockType unlockType() const;
  // The fixed star prices override whatever the template gave the star themes.
  void ApplyStarPrice();
  void Start() override;
  void RefreshUI();
  void UnlockUI();
  void BtnCheck();
  void Select();
  void UnlockBtnClick(int type);
  void ShowLight(bool on);
  bool IsUnlock() const;
  bool CanUse() const;
  // Stars counted toward a star unlock: the player's and the ones videos gave this theme.
  int StarsTowardUnlock() const;
  // A finished unlock video (main thread).
  void GrantVideo();

 private:
  void UnlockByCoins();
  void SetShown(engine::Component* part, bool shown);
};
