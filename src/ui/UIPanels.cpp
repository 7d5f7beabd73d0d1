/*
 * Ties each panel's prefab path to the Build function of its class, so the manager can create a
 * panel from its path alone. The list comes from the panel table, whose classes need their headers
 * included here.
 */
#include "ui/UIPanels.h"

#include "ui/DownLoadPanel.h"
#include "engine/io/Resources.h"
#include "ui/GetHpPanel.h"
#include "ui/RevivePanel.h"
#include "engine/render/TextureLibrary.h"
#include "ui/MoreGamePanel.h"
#include "ui/BattleEndPanel.h"
#include "ui/ChanllengePanel.h"
#include "ui/DailyPanel.h"
#include "ui/GameOverPanel.h"
#include "ui/MatchPanel.h"
#include "ui/RankPanel.h"
#include "ui/TaskPanel.h"
#include "ui/TrialPanel.h"
#include "ui/AddSongPanel.h"
#include "ui/CalibrationPanel.h"
#include "ui/CoinShop.h"
#include "ui/ControlsPanel.h"
#include "ui/MainView.h"
#include "ui/ProtocolPanel.h"
#include "ui/RatePanel.h"
#include "ui/RemoveSongPanel.h"
#include "ui/SettingPanel.h"
#include "ui/ThemePanel.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"
#include "ui/UIType.h"
#include "base/UiTextures.h"

namespace {
template <class Panel>
void Register(const char* asset) {
  // Only stores the builder; the panel's objects are made when the path is instantiated, as in
  // UIManager::CreatePanel.
  engine::Resources::RegisterPrefab(UIManager::uiPath + asset, [](engine::Transform* parent) { return Panel::Build(parent); });
}
}  // namespace

void UIPanels::RegisterAll() {
  UiTextures::Register(engine::TextureLibrary::Get());
// The SETTING row, for one, registers SettingPanel with "SetPanel", which gives the path
// "UIPanel/SetPanel".
#define TEMPOSIGHT_PANEL_REGISTER(kind, asset, stacked, panel) Register<panel>(asset);
  TEMPOSIGHT_PANELS(TEMPOSIGHT_PANEL_REGISTER)
#undef TEMPOSIGHT_PANEL_REGISTER
  // Not a panel of the manager: the start-up screens place it themselves.
  Register<ProtocolPanel>("ProtocolPanel");
}
