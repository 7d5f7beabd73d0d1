#include "meta/BattleUILogic.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "gameplay/NoteObject.h"
#include "meta/BattleManager.h"
#include "meta/BattleUserItem.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {
engine::Ref<BattleUILogic> g_board;

int ScoreOf(const engine::Ref<BattleUserItem>& row) {
  const BattleUserItem* item = row.Get();
  return item ? item->Score() : 0;
}
}  // namespace

BattleUILogic* BattleUILogic::Instance() { return g_board.Get(); }

void BattleUILogic::Awake() { g_board = this; }

void BattleUILogic::OnDestroy() {
  if (g_board.Is(this)) g_board = nullptr;
}

void BattleUILogic::SetVisible(bool visible) {
  if (engine::GameObject* normal = NormlModeUI.Get()) normal->SetActive(visible);
}

bool BattleUILogic::ReComparer(const engine::Ref<BattleUserItem>& a, const engine::Ref<BattleUserItem>& b) {
  return ScoreOf(a) < ScoreOf(b);
}

void BattleUILogic::InitBattleUsers() {
  engine::GameObject* tmpl = item.Get();
  if (battleUsers.empty() && tmpl) {
    for (int i = 0; i < PLAYERNUM; ++i) {
      // Built like the template rather than cloned from it: a row's parts are found by handle.
      engine::GameObject* row = BattleUserItem::Build(transform());
      row->SetActive(true);
      const glm::vec3 p = tmpl->transform().localPosition();
      const float x = (BattleUserItem::kWidth + 20.0f) * static_cast<float>(i) - 200.0f;
      row->transform().SetLocalPosition({x, p.y, p.z});
      itemPosArr[static_cast<size_t>(i)] = x;
      auto* logic = row->GetComponent<BattleUserItem>();
      logic->slot = i;
      logic->Listen();
      battleUsers.emplace_back(logic);
    }
    // After the rows: by then every row has counted the hit, so the order follows the scores shown.
    EventManager<GameSceneEvent, NoteObject*>::AddListener(GameSceneEvent::NoteTrigger, this,
                                                           [this](engine::Component*, NoteObject*) { UserListSort(); });
  }
  ReflushBattleUserUI();
}

void BattleUILogic::ReflushBattleUserUI() {
  for (size_t i = 0; i < battleUsers.size(); ++i) {
    if (BattleUserItem* row = battleUsers[i].Get()) row->InitData(static_cast<int>(i));
  }
}

void BattleUILogic::ShowServerBoard() {
  for (const auto& ref : battleUsers) {
    if (BattleUserItem* row = ref.Get()) row->ShowState();
  }
  UserListSort();
}

void BattleUILogic::UserListSort() {
  BattleManager* battle = BattleManager::HasInstance() ? BattleManager::Instance() : nullptr;
  if (battle && battle->online() && !battle->link().board().empty()) {
    // The server's order, the same on every player's board.
    std::stable_sort(battleUsers.begin(), battleUsers.end(), [battle](const auto& a, const auto& b) {
      const BattleUserItem* x = a.Get();
      const BattleUserItem* y = b.Get();
      const int px = x && x->data ? battle->BoardPosition(*x->data) : BattleManager::kPlayerNum;
      const int py = y && y->data ? battle->BoardPosition(*y->data) : BattleManager::kPlayerNum;
      return px < py;
    });
  } else {
    // Highest first. Stable, so rows with equal scores keep their places instead of swapping on
    // every sort.
    std::stable_sort(battleUsers.begin(), battleUsers.end(),
                     [](const auto& a, const auto& b) { return ReComparer(b, a); });
  }
  for (size_t i = 0; i < battleUsers.size(); ++i) {
    BattleUserItem* row = battleUsers[i].Get();
    if (!row) continue;
    // A row already sliding to (or standing at) its slot goes on as it is.
    if (row->slot == static_cast<int>(i)) continue;
    row->slot = static_cast<int>(i);
    engine::Transform* t = row->transform();
    engine::Tween::KillTarget(t);
    engine::Tween::LocalMoveX(t, itemPosArr[i], kSlideTime);
  }
}
