#pragma once
#include <map>
#include <optional>
#include <string>

// How the local rewarded-video network fills its units.
enum class AdFill {
  Always,           // every load fills
  Never,            // every load fails ("No fill")
  FailThenSucceed,  // the first load of a unit fails, later ones fill
  Slow,             // every load fills, after `slowSeconds`
};

// The local network's behaviour, read from "ads.json" in the data directory or from the setting
// TEMPOSIGHT_AD_FILL (which wins). Both use the same words: a fill for every unit ("never"), or
// per tier ("high=never,mid=always"; tiers not named keep the default). Unknown words are refused
// and the default kept: every unit fills, so every video button can be tried.
struct RewardedVideoConfig {
  static constexpr const char* kFileName = "ads.json";
  static constexpr const char* kEnvironmentVariable = "TEMPOSIGHT_AD_FILL";
  static constexpr size_t kMaxFileBytes = 16 * 1024;

  AdFill fill = AdFill::Always;
  std::map<std::string, AdFill> fillByUnit;  // by unit identifier
  double loadSeconds = 0.3;   // time an ordinary load takes
  double slowSeconds = 8.0;   // time a slow load takes
  double videoSeconds = 5.0;  // length of a video (the overlay's countdown)

  AdFill FillFor(const std::string& unitId) const;

  // The data directory's file, then the environment.
  static RewardedVideoConfig Load();
  // "always", "never", "fail-then-succeed", "slow", or "tier=word,..." for the tiers high, mid,
  // low; false (config untouched) when any part is not understood.
  static bool ApplyFillText(const std::string& text, RewardedVideoConfig& config);
  // {"fill": <fill text>, "loadSeconds": n, "slowSeconds": n, "videoSeconds": n}, all optional.
  static bool ApplyJson(const std::string& text, RewardedVideoConfig& config);
  static std::optional<AdFill> ParseFill(const std::string& word);
};
