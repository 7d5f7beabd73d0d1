#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

// The panel kinds. The values are fixed: the panel manager indexes its asset-name table with them.
enum class UIType {
  SETTING = 0,
  REMOVESONG = 1,
  CALIBRATION = 3,
  COINSHOP = 2,
  MAIN = 4,
  THEME_MAIN = 5,
  GAMEOVER = 6,
  REVIVE = 7,
  DOWNLOAD = 8,
  TIP = 9,
  MOREGAME = 10,
  RANK = 11,
  RATE = 12,
  DAILY = 13,
  ADDSONG = 14,
  TASK = 15,
  TRIAL = 16,
  MATCH = 17,
  BATTLEEND = 18,
  CHALLENGE = 19,
  GETHP = 20,
};

class UITypes {
 public:
  static constexpr int kCount = 21;
  // Asset name under "UIPanel/" by value; every value has a panel.
  static const std::array<std::string, kCount>& AssetNames();
  static std::string_view Name(UIType type);  // "SETTING", "MAIN", ...
  static std::optional<UIType> FromName(std::string_view name);
  // The panels the back key closes, most recent first.
  static bool IsStacked(UIType type);
};
