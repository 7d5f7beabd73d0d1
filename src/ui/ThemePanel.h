#pragma once
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

class ThemeItem;

// The theme shop: the six scene looks, their preview behind the menu, their unlocks and the ticks
// that decide which looks a run may draw.
class ThemePanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);
  // The shop's name and swatch colour of a look (empty and grey for an unknown id).
  static std::string TitleOf(int id);
  static glm::vec4 SwatchOf(int id);

  std::vector<engine::Ref<ThemeItem>> items;
  engine::Ref<ThemeItem> curItem;
  engine::Ref<engine::Text> coinText;
  engine::Ref<engine::Text> numText;
  engine::Ref<engine::Button> coinUnlcokBtn;
  engine::Ref<engine::Button> videoUnlockBtn;
  engine::Ref<engine::GameObject> starBg;
  engine::Ref<engine::Image> starProgress;
  engine::Ref<engine::Text> starValueText;
  engine::Ref<engine::Text> tipText;
  engine::Ref<engine::Text> tipTextAdd;
  engine::Ref<engine::GameObject> starSkeleton;
  std::vector<engine::Ref<engine::GameObject>> stars;

  void Awake() override;
  void RefreshUI() override;
  void RefreshItems();
  void RefreshCoin();
  void RefreshSelectText();
  void HideOtherItemLight(int id);
  void ShowUI(ThemeItem* item);
  void VideoBtnClick();
  void CoinBtnUnlockClick();
  void CoinBtnClick();
  void CloseClick();
  // A finished star video for the previewed theme (main thread).
  void GrantStarVideo();
  ThemeItem* Item(int id) const;
  // Three stars fly from the video button into the star burst, which then plays.
  void PlayStarFlight();
};
