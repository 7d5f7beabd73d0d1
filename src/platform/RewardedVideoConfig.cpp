/*
 * Builds the network's settings in layers: the defaults, then the JSON file, then the environment
 * variable. Both sources pass their fill words through ApplyFillText, and a source changes the
 * settings only once its whole text is understood, so a bad one leaves the earlier layers as they
 * were.
 */
#include "platform/RewardedVideoConfig.h"

#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "content/GameConfig.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "platform/AdmobID.h"

namespace {
constexpr const char* kTag = "ads";
// Bounds for the times: a typo must not make a load take hours.
constexpr double kMaxSeconds = 120.0;

// The match is exact: "High" or " mid" with a space yields no unit, and ApplyFillText then refuses
// the whole text.
std::optional<std::string> UnitOfTier(const std::string& tier) {
  if (tier == "high") return VorniskTools::AdmobID::rewardId_hi;
  if (tier == "mid") return VorniskTools::AdmobID::rewardId_mid;
  if (tier == "low") return VorniskTools::AdmobID::rewardId_low;
  return std::nullopt;
}

// A missing key counts as success and leaves out unchanged; false means a wrong type or a value
// outside 0 to kMaxSeconds.
bool ReadSeconds(const nlohmann::json& doc, const char* key, double& out) {
  if (!doc.contains(key)) return true;
  if (!doc[key].is_number()) return false;
  const double value = doc[key].get<double>();
  // Written as a negated range so that NaN, which fails both comparisons, would be refused too.
  if (!(value >= 0.0 && value <= kMaxSeconds)) return false;
  out = value;
  return true;
}
}  // namespace

AdFill RewardedVideoConfig::FillFor(const std::string& unitId) const {
  const auto it = fillByUnit.find(unitId);
  return it == fillByUnit.end() ? fill : it->second;
}

std::optional<AdFill> RewardedVideoConfig::ParseFill(const std::string& word) {
  if (word == "always") return AdFill::Always;
  if (word == "never") return AdFill::Never;
  if (word == "fail-then-succeed") return AdFill::FailThenSucceed;
  if (word == "slow") return AdFill::Slow;
  return std::nullopt;
}

// A single word sets the general fill and drops earlier tier entries. A tier list replaces the
// entries but keeps the general fill: after "high=never,mid=always", low still uses config.fill. A
// tier named twice takes its last word.
bool RewardedVideoConfig::ApplyFillText(const std::string& text, RewardedVideoConfig& config) {
  if (text.find('=') == std::string::npos) {
    const auto fill = ParseFill(text);
    if (!fill) return false;
    config.fill = *fill;
    config.fillByUnit.clear();
    return true;
  }
  std::map<std::string, AdFill> byUnit;
  std::istringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ',')) {
    const auto eq = part.find('=');
    if (eq == std::string::npos) return false;
    const auto unit = UnitOfTier(part.substr(0, eq));
    const auto fill = ParseFill(part.substr(eq + 1));
    if (!unit || !fill) return false;
    byUnit[*unit] = *fill;
  }
  if (byUnit.empty()) return false;
  config.fillByUnit = std::move(byUnit);
  return true;
}

bool RewardedVideoConfig::ApplyJson(const std::string& text, RewardedVideoConfig& config) {
  // The false argument turns off exceptions, so a syntax error comes back as a discarded value.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  // Works on a copy, so a bad videoSeconds can't leave a new fill half applied.
  RewardedVideoConfig next = config;
  if (doc.contains("fill") && (!doc["fill"].is_string() || !ApplyFillText(doc["fill"].get<std::string>(), next))) {
    return false;
  }
  if (!ReadSeconds(doc, "loadSeconds", next.loadSeconds) || !ReadSeconds(doc, "slowSeconds", next.slowSeconds) ||
      !ReadSeconds(doc, "videoSeconds", next.videoSeconds)) {
    return false;
  }
  config = next;
  return true;
}

RewardedVideoConfig RewardedVideoConfig::Load() {
  RewardedVideoConfig config;
  const std::string path = GameConfig::persistentDataPath() + "/" + kFileName;
  const int64_t size = engine::FileSystem::FileSize(path);
  // A negative size skips the file without a warning.
  if (size > static_cast<int64_t>(kMaxFileBytes)) {
    engine::Log::Warnf(kTag, "{} too large, default fill kept", kFileName);
  } else if (size >= 0) {
    const auto text = engine::FileSystem::ReadText(path);
    if (!text || !ApplyJson(*text, config)) engine::Log::Warnf(kTag, "{} not understood, default fill kept", kFileName);
  }
  // Applied last, so it wins; an empty variable counts as unset. A file with "slow" and a variable
  // with "high=never" make high fail and the other units slow.
  if (const char* env = std::getenv(kEnvironmentVariable); env && *env) {
    if (!ApplyFillText(env, config)) engine::Log::Warnf(kTag, "{} not understood, ignored", kEnvironmentVariable);
  }
  return config;
}
