#pragma once
#include <functional>
#include <string>

// What every sign-in button (title screen, leaderboard, settings) does with the login's result:
// on failure the tip "Login failed!"; on success the button hides, the first sign-in on this
// device gives GameConfig::facebookCoin coins with the tip "Got 100 Coins.", and a cloud sync
// starts, which now obtains the player's game-server id.
class SignInReward {
 public:
  SignInReward() = delete;
  static constexpr const char* kCoinGivenKey = "SignInCoinGiven";

  static void Handle(bool ok, const std::function<void()>& hideButton);
  // The tip of the gift: "Got " + coins + " Coins.".
  static std::string GiftTip(int coins);
};
