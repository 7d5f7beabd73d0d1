#pragma once
#include <memory>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "platform/AppData.h"

namespace engine {
class CanvasGroup;
class GameObject;
class GifPlayer;
class Image;
class Text;
class Texture;
class Transform;
}  // namespace engine

// One promoted app on screen: its icon alternating with its animated GIF (or its banner), its
// name, the advert mark and the new-app badge. A tap opens the app's store page.
class AppIcon : public engine::Component {
 public:
  bool isDefault = true;  // take the next app of the rotation; false: the app at `index`
  int index = 0;
  bool isInitData = true;
  bool isShowName = true;
  bool isShowGif = true;
  bool isShowAD = true;
  bool isShowNewIcon = true;
  bool isBanner = false;

  std::optional<VorniskTools::AppData> curApp;
  engine::Ref<engine::Image> iconImage;
  engine::Ref<engine::Image> gifImage;
  engine::Ref<engine::Text> nameText;
  engine::Ref<engine::GameObject> adImage;
  engine::Ref<engine::GameObject> newIconImage;
  std::shared_ptr<engine::Texture> lastLoadIcon;
  std::shared_ptr<engine::Texture> lastLoadBanner;
  bool iconActionBegin = false;
  bool fadeIn = false;

  // The icon template: a 190 x 200 tile (icon over GIF, name below, marks in the corners).
  static engine::GameObject* BuildIcon(engine::Transform* parent);

  void Start() override;
  void RereshData();
  void RefreshIcon();
  void RefreshGif();
  void RefreshBanner();
  void IconAction();
  void LinkToAppStore();
  const VorniskTools::AppData* GetCurApp() const { return curApp ? &*curApp : nullptr; }

 private:
  void LoadData(bool setAppAtOnce);
  bool InsideList() const;
  void SetOpaque(bool opaque);
  void SetName();
  engine::CanvasGroup* Group() const;
  engine::CanvasGroup* IconGroup() const;

  bool touchBound_ = false;
};
