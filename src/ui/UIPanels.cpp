/*
 * Ties each prefab path to the Build function that makes the panel in code, so that
 * Resources::InstantiatePrefab can create it by name. UIManager::Awake calls this once per
 * manager. No panel is built here: its Build runs when the prefab is instantiated, which for the
 * manager's panels means their first show.
 */
#include "ui/UIPanels.h"

#include "content/DownLoadPanel.h"
#include "engine/io/Resources.h"
#include "gameplay/GetHpPanel.h"
#include "gameplay/RevivePanel.h"
#include "engine/render/TextureLibrary.h"
#include "platform/MoreGamePanel.h"
#include "meta/BattleEndPanel.h"
#include "meta/ChanllengePanel.h"
#include "meta/DailyPanel.h"
#include "meta/GameOverPanel.h"
#include "meta/MatchPanel.h"
#include "meta/RankPanel.h"
#include "meta/TaskPanel.h"
#include "meta/TrialPanel.h"
#include "ui/AddSongPanel.h"
#include "ui/CalibrationPanel.h"
#include "ui/CoinShop.h"
#include "ui/MainView.h"
#include "ui/ProtocolPanel.h"
#include "ui/RatePanel.h"
#include "ui/RemoveSongPanel.h"
#include "ui/SettingPanel.h"
#include "ui/ThemePanel.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"
#include "ui/UiTextures.h"

namespace {
template <class Panel>
void Register(const char* asset) {
  // The lambda captures nothing, since Panel is fixed by the template argument. The path is joined
  // from uiPath and the asset name just as in CreatePanel, and the two must match exactly or the
  // show finds no template and returns null.
  engine::Resources::RegisterPrefab(UIManager::uiPath + asset, [](engine::Transform* parent) { return Panel::Build(parent); });
}
}  // namespace

void UIPanels::RegisterAll() {
  UiTextures::Register(engine::TextureLibrary::Get());
  // One line per panel, in the order of the panel table.
  Register<TipPanel>("TipPanel");
  Register<RatePanel>("RatePanel");
  Register<DailyPanel>("DailyPanel");
  Register<DownLoadPanel>("DownLoadPanel");
  Register<MoreGamePanel>("MoreGamePanel");
  Register<GameOverPanel>("GameOverPanel");
  Register<MainView>("MainView");
  Register<CoinShop>("CoinShopPanel");
  Register<RevivePanel>("RevivePanel");
  Register<GetHpPanel>("GetHpPanel");
  // The string follows UITypes::AssetNames, not the class name: SettingPanel is registered as
  // SetPanel, just as CoinShop is CoinShopPanel.
  Register<SettingPanel>("SetPanel");
  Register<CalibrationPanel>("CalibrationPanel");
  Register<RankPanel>("RankPanel");
  Register<TaskPanel>("TaskPanel");
  Register<TrialPanel>("TrialPanel");
  Register<ThemePanel>("ThemePanel");
  Register<ChanllengePanel>("ChallengePanel");
  Register<MatchPanel>("MatchPanel");
  Register<BattleEndPanel>("BattleEndPanel");
  Register<AddSongPanel>("AddSongPanel");
  Register<RemoveSongPanel>("RemoveSongPanel");
  // Not a panel of the manager: the start-up screens place it themselves.
  Register<ProtocolPanel>("ProtocolPanel");
}
