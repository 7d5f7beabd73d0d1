#pragma once
#include <vector>

#include "engine/core/Object.h"
#include "platform/AppData.h"
#include "ui/UIBase.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

// The more-games panel: a grid of the promoted apps, three to a row, one icon added every 0.2 s.
class MoreGamePanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  std::vector<VorniskTools::AppData> appList;
  engine::Ref<engine::GameObject> content;
  // Said instead of an empty grid when no promotion list has arrived (offline, or nothing to show).
  engine::Ref<engine::GameObject> emptyText;
  float iconHeight = 200.0f;
  int col = 3;
  int index = 0;
  float delayTime = 0.0f;

  void Start() override;
  void Update() override;
  void OnHide(bool animation) override;
  void AddIcon();
  void CloseClick();
};
