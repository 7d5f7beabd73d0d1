/*
 * Holds the lookup tables for the panel types: asset names by numeric value, printable names in
 * both directions, and the set of types that go on UIManager's stack.
 */
#include "ui/UIType.h"

namespace {
struct Entry {
  UIType type;
  const char* name;
};
// Searched by type or by name, so the rows may stand in any order, but a type without a row gets
// an empty name.
constexpr Entry kEntries[] = {
    {UIType::SETTING, "SETTING"},     {UIType::COINSHOP, "COINSHOP"}, {UIType::MAIN, "MAIN"},
    {UIType::THEME_MAIN, "THEME_MAIN"}, {UIType::GAMEOVER, "GAMEOVER"}, {UIType::REVIVE, "REVIVE"},
    {UIType::DOWNLOAD, "DOWNLOAD"},   {UIType::TIP, "TIP"},           {UIType::MOREGAME, "MOREGAME"},
    {UIType::RANK, "RANK"},           {UIType::RATE, "RATE"},         {UIType::DAILY, "DAILY"},
    {UIType::TASK, "TASK"},           {UIType::TRIAL, "TRIAL"},       {UIType::MATCH, "MATCH"},
    {UIType::BATTLEEND, "BATTLEEND"}, {UIType::CHALLENGE, "CHALLENGE"}, {UIType::GETHP, "GETHP"},
    {UIType::CALIBRATION, "CALIBRATION"},
    {UIType::ADDSONG, "ADDSONG"},     {UIType::REMOVESONG, "REMOVESONG"},
};
}  // namespace

// CreatePanel indexes this array with the enum's numeric value, so the order has to follow UIType;
// an entry moved or left out would give other types the wrong prefab.
const std::array<std::string, UITypes::kCount>& UITypes::AssetNames() {
  static const std::array<std::string, kCount> names = {
      "SetPanel",      "RemoveSongPanel", "CoinShopPanel", "CalibrationPanel",        "MainView",      "ThemePanel",
      "GameOverPanel", "RevivePanel", "DownLoadPanel", "TipPanel",  "MoreGamePanel", "RankPanel",
      "RatePanel",     "DailyPanel", "AddSongPanel",  "TaskPanel", "TrialPanel",    "MatchPanel",
      "BattleEndPanel", "ChallengePanel", "GetHpPanel"};
  return names;
}

std::string_view UITypes::Name(UIType type) {
  for (const Entry& e : kEntries) {
    if (e.type == type) return e.name;
  }
  return "";
}

// The match is exact and case-sensitive: "TIP" gives UIType::TIP, while "tip" gives nullopt.
std::optional<UIType> UITypes::FromName(std::string_view name) {
  for (const Entry& e : kEntries) {
    if (name == e.name) return e.type;
  }
  return std::nullopt;
}

// ShowPanel pushes and HidePanel pops by this same answer, so it must stay constant for a type
// while the game runs.
bool UITypes::IsStacked(UIType type) {
  return type == UIType::SETTING || type == UIType::CALIBRATION || type == UIType::COINSHOP || type == UIType::MOREGAME || type == UIType::RANK ||
         type == UIType::TASK || type == UIType::ADDSONG || type == UIType::REMOVESONG;
}
