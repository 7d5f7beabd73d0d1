#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

class AppIcon;

// The promotion body of a song-list row: the next app of the rotation with its name and line.
class AdItem : public engine::Component {
 public:
  engine::Ref<AppIcon> appIcon;
  engine::Ref<engine::Text> nameText;
  engine::Ref<engine::Text> descripText;
  engine::Ref<engine::Image> iconImage;

  // A row of the song list's width (680 x 150); the list calls RereshData when it shows the row.
  static engine::GameObject* Build(engine::Transform* parent);
  void RereshData();
  void LinkToAppStore();
};
