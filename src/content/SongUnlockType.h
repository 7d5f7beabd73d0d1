#pragma once
#include <string>

// Texts of a level's unlock-rule field; carried only, every level is owned.
class SongUnlockType {
 public:
  SongUnlockType() = delete;
  static inline const std::string Star = "star";
  static inline const std::string Coin = "coin";
  static inline const std::string Video = "video";
  static inline const std::string ClearHard = "clearHard";
};
