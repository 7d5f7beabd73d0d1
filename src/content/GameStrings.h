#pragma once
#include <string>

// The short messages shown to the player as tips.
class GameStrings {
 public:
  GameStrings() = delete;
  static inline const std::string adLoading = "Ad is loading...";
  static inline const std::string checkNetworke = "Please check your network!";
  static inline const std::string loginFail = "Login failed!";
  static inline const std::string updateVersion = "Please update your app version!";
  static inline const std::string lackofCoin = "Lack of coins.";
  static inline const std::string chooseAtLeast = "Choose at least 1 scene!";
  // Followed by the reason the level was refused.
  static inline const std::string levelRefused = "This level cannot be played: ";
};
