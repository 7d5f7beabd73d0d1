/*
 * Connects a run to its screens: Install registers one static host with RunScreens, which then
 * reaches the battle board and the panels through it. BuildHudParts creates the board hidden, and
 * the later calls find it through BattleUILogic::Instance() and do nothing while there is none.
 */
#include "ui/RunScreensHost.h"

#include <optional>

#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/ui/RectTransform.h"
#include "meta/BattleUILogic.h"
#include "meta/BattleUserItem.h"
#include "ui/SettingPanel.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"
#include "ui/UIType.h"

namespace {
constexpr const char* kTag = "GameManager";
// The board takes the score's place, between the HUD's top row and the fever gauge.
constexpr float kBattleY = 500.0f;
constexpr float kBoardWidth = 520.0f;
}  // namespace

void RunScreensHost::Install() {
  static RunScreensHost host;
  RunScreens::Serve(&host);
}

void RunScreensHost::BuildHudParts(engine::GameObject* hud, engine::GameObject* score) {
  engine::GameObject* board = engine::GameObject::Create("BattleBoard", &hud->transform());
  auto* rect = board->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta({kBoardWidth, BattleUserItem::kHeight});
  rect->SetAnchoredPosition({0.0f, kBattleY});
  auto* logic = board->AddComponent<BattleUILogic>();
  logic->NormlModeUI = score;
  logic->item = BattleUserItem::Build(&board->transform());
  board->SetActive(false);
}

void RunScreensHost::ShowBattleBoard(bool online) {
  BattleUILogic* battle = BattleUILogic::Instance();
  if (!battle) return;
  battle->gameObject()->SetActive(online);
  if (online) battle->InitBattleUsers();
  battle->SetVisible(!online);
}

void RunScreensHost::SortBattleBoard() {
  if (BattleUILogic* battle = BattleUILogic::Instance()) battle->UserListSort();
}

void RunScreensHost::OpenRunPanel(const std::string& panel) {
  const std::optional<UIType> type = UITypes::FromName(panel);
  const auto has = [](UIType t) {
    return engine::Resources::HasPrefab(UIManager::uiPath + UITypes::AssetNames()[static_cast<size_t>(t)]);
  };
  // The type is tested first, so the lookup never dereferences an empty optional; an unknown name
  // and a missing prefab both end in the warning.
  if (!type || !has(*type)) {
    engine::Log::Warnf(kTag, "no panel {} to open", panel);
    return;
  }
  // SetIsGameing must come after ShowPanel, because it takes hold of the run only when the panel
  // is already shown. The cast gives null for other panels and for a null result, which leaves
  // them untouched.
  UIBase* shown = UIManager::Instance()->ShowPanel(*type, true);
  // Opened from a run, the settings panel is the pause menu.
  if (auto* settings = dynamic_cast<SettingPanel*>(shown)) settings->SetIsGameing(true);
}
