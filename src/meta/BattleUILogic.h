#pragma once
#include <array>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class BattleUserItem;

namespace engine {
class GameObject;
}

// The live board of an online run: four rows side by side, kept in score order (highest on the
// left). The rows are made with the first battle run of the scene and reused afterwards.
class BattleUILogic : public engine::Component {
 public:
  static constexpr int PLAYERNUM = 4;
  // Seconds a row takes to slide to its new slot.
  static constexpr float kSlideTime = 0.5f;

  // The scene's ordinary score display, hidden during a battle.
  engine::Ref<engine::GameObject> NormlModeUI;
  // Template of a row.
  engine::Ref<engine::GameObject> item;
  std::vector<engine::Ref<BattleUserItem>> battleUsers;
  std::array<float, PLAYERNUM> itemPosArr{};

  static BattleUILogic* Instance();
  void Awake() override;
  void OnDestroy() override;

  void SetVisible(bool visible);
  void InitBattleUsers();
  void ReflushBattleUserUI();
  void UserListSort();
  // Online: the rows show the server's last board, in its order.
  void ShowServerBoard();
  // Ascending by score.
  static bool ReComparer(const engine::Ref<BattleUserItem>& a, const engine::Ref<BattleUserItem>& b);
};
