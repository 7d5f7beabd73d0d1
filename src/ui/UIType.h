#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

// Every panel the panel manager opens, in one table: its kind, the asset name of its prefab under
// "UIPanel/", whether the back key closes it (stacked panels close most recent first), and the
// class whose Build makes it. The kinds' values are their rows' order, and the rows stay in that
// order: the panel manager indexes its tables with the values.
// A new panel is one row here (and its header in UIPanels.cpp).
#define TEMPOSIGHT_PANELS(ROW)                                   \
  ROW(SETTING, "SetPanel", true, SettingPanel)                   \
  ROW(REMOVESONG, "RemoveSongPanel", true, RemoveSongPanel)      \
  ROW(COINSHOP, "CoinShopPanel", true, CoinShop)                 \
  ROW(CALIBRATION, "CalibrationPanel", true, CalibrationPanel)   \
  ROW(MAIN, "MainView", false, MainView)                         \
  ROW(THEME_MAIN, "ThemePanel", false, ThemePanel)               \
  ROW(GAMEOVER, "GameOverPanel", false, GameOverPanel)           \
  ROW(REVIVE, "RevivePanel", false, RevivePanel)                 \
  ROW(DOWNLOAD, "DownLoadPanel", false, DownLoadPanel)           \
  ROW(TIP, "TipPanel", false, TipPanel)                          \
  ROW(MOREGAME, "MoreGamePanel", true, MoreGamePanel)            \
  ROW(RANK, "RankPanel", true, RankPanel)                        \
  ROW(RATE, "RatePanel", false, RatePanel)                       \
  ROW(DAILY, "DailyPanel", false, DailyPanel)                    \
  ROW(ADDSONG, "AddSongPanel", true, AddSongPanel)               \
  ROW(TASK, "TaskPanel", true, TaskPanel)                        \
  ROW(TRIAL, "TrialPanel", false, TrialPanel)                    \
  ROW(MATCH, "MatchPanel", false, MatchPanel)                    \
  ROW(BATTLEEND, "BattleEndPanel", false, BattleEndPanel)        \
  ROW(CHALLENGE, "ChallengePanel", false, ChanllengePanel)       \
  ROW(GETHP, "GetHpPanel", false, GetHpPanel)                    \
  ROW(CONTROLS, "ControlsPanel", true, ControlsPanel)

// The panel kinds.
enum class UIType {
#define TEMPOSIGHT_PANEL_KIND(kind, asset, stacked, panel) kind,
  TEMPOSIGHT_PANELS(TEMPOSIGHT_PANEL_KIND)
#undef TEMPOSIGHT_PANEL_KIND
};

class UITypes {
 public:
#define TEMPOSIGHT_PANEL_ONE(kind, asset, stacked, panel) +1
  static constexpr int kCount = 0 TEMPOSIGHT_PANELS(TEMPOSIGHT_PANEL_ONE);
#undef TEMPOSIGHT_PANEL_ONE
  // Asset name under "UIPanel/" by value; every value has a panel.
  static const std::array<std::string, kCount>& AssetNames();
  static std::string_view Name(UIType type);  // "SETTING", "MAIN", ...
  static std::optional<UIType> FromName(std::string_view name);
  // The panels the back key closes, most recent first.
  static bool IsStacked(UIType type);
};
