#pragma once
#include <array>
#include <string>

// Game settings, content addresses and local file locations shared across the game. Never
// instantiated. Addresses and keys are settings: a built-in default, overridden by the environment
// (and, for the two base URLs, by a command-line flag through the setters).
class GameConfig {
 public:
  GameConfig() = delete;

  // Game settings.
  static constexpr bool isGameTest = false;
  static inline const std::string myLocalId = "8888";
  static constexpr int addVideoCoin = 80;
  static constexpr int facebookCoin = 100;
  static constexpr int defaultCoin = 0;
  static constexpr int maxTheme = 6;
  static constexpr int deThemeID = 3;
  static constexpr int trialThemeID = 5;
  static constexpr std::array<int, 2> themeStarID = {4, 2};
  static constexpr std::array<int, 2> themeStarValue = {18, 60};
  static constexpr float reviveTime = 5.0f;
  static constexpr int reviveCoin = 120;
  static constexpr float deSensitivity = 0.0f;
  static constexpr float maxSensitivity = 1.0f;
  static constexpr int deVibration = 20;
  static constexpr int maxVibration = 100;
  static constexpr float deBgmVolume = 0.5f;
  static constexpr float deSoundsVolume = 0.5f;
  static constexpr int deRankNum = 100;
  static constexpr int unlockMatchNum = 30;

  // Identities of the build.
  static inline const std::string packName = "com.temposight.game";
  static inline const std::string analyticsKey_android = "5f3c9a1b2d4e6f708192a3b4";
  static inline const std::string packName_ios = "com.temposight.game.ios";
  static inline const std::string appid_ios = "1600000000";
  static inline const std::string analyticsKey_ios = "6a4d0b2c3e5f7a8192b3c4d5";

  // Key text of the data-file cipher: TEMPOSIGHT_AES_KEY, else the built-in default. Never log it.
  static constexpr const char* kAesKeyEnvironmentVariable = "TEMPOSIGHT_AES_KEY";
  static constexpr const char* kDefaultAesKey = "tempo-sight-content-key-2026-v01";
  static std::string aesKey();

  // Base URLs (scheme, host, port; no trailing "/"): the setter (a flag), else the environment,
  // else the loopback default.
  static constexpr const char* kContentUrlEnvironmentVariable = "TEMPOSIGHT_CONTENT_URL";
  static constexpr const char* kServerUrlEnvironmentVariable = "TEMPOSIGHT_SERVER_URL";
  static constexpr const char* kDefaultContentUrl = "http://127.0.0.1:8080";
  static constexpr const char* kDefaultServerUrl = "http://127.0.0.1:8090";
  static std::string contentBaseUrl();
  static std::string serverBaseUrl();
  // An empty value clears the override.
  static void SetContentBaseUrl(const std::string& url);
  // An address from a downloaded list on the content server the game is set to: a path ("/music/...")
  // joins the base, and an address on the built-in default server moves to the configured one, so a
  // pack built for the default address serves from any host. Other addresses are kept.
  static std::string OnContentServer(const std::string& url);
  static void SetServerBaseUrl(const std::string& url);
  // The game server's match service ("ws://HOST:PORT/match"): the setter (a flag), else the
  // environment, else none, and the battle is played against simulated players.
  static constexpr const char* kMatchUrlEnvironmentVariable = "TEMPOSIGHT_MATCH_URL";
  static std::string matchUrl();
  static void SetMatchUrl(const std::string& url);

  // Content server addresses.
  static std::string versionURL();
  static std::string songlistURL();
  static std::string dailySongURL();
  static std::string songLevelURL();
  static std::string avatarURL();

  // Built-in resources.
  static inline const std::string songlistLocalPatch = "GameData/SongList_v2";
  static inline const std::string dailySongLocalPatch = "GameData/DailySongList";

  // Local files below the persistent data directory P (the engine's data directory).
  static std::string persistentDataPath();
  static std::string versionPatch();
  static std::string songlistPatch();
  static std::string dailySongPatch();
  static std::string songLevelPatch();
  static std::string avatarPatch();
  static inline const std::string songLevelAsset = "Assets/Resources/Level/";
};
