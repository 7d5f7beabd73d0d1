#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/Analytics.h"

// The local analytics service: every event becomes one JSON line {time, name, label, attributes}
// appended to "analytics.jsonl" in the data directory. Only what the game passes as the event is
// written: never the application key.
class AnalyticsFileSink {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";
  // "off" (or "0", "false") switches the file off; the events then reach only the log.
  static constexpr const char* kEnvironmentVariable = "TEMPOSIGHT_ANALYTICS";
  // Past this size the file moves to "analytics.jsonl.1" (replacing the older one) and a new one
  // starts, so a long-lived profile keeps at most two files' worth.
  static constexpr int64_t kDefaultMaxBytes = 4 * 1024 * 1024;

  // The folder is looked up at each event: empty means the current data directory.
  explicit AnalyticsFileSink(std::filesystem::path folder = {}, int64_t maxBytes = kDefaultMaxBytes);

  // Sets this sink (with the current data directory) on Analytics unless the setting is off;
  // returns whether it was set.
  static bool Install();
  static bool IsEnabled();
  // Overrides the environment (a flag, tests); cleared by ClearEnabledOverride.
  static void SetEnabled(bool enabled);
  static void ClearEnabledOverride();

  // One JSON line for the event, stamped with `time` (UTC, milliseconds).
  static std::string FormatLine(const AnalyticsEvent& event, std::chrono::system_clock::time_point time);

  // False when the line could not be written (the reason is logged).
  bool Write(const AnalyticsEvent& event);
  std::filesystem::path FilePath() const;

 private:
  void RotateIfFull(const std::filesystem::path& path);

  std::filesystem::path folder_;
  int64_t maxBytes_;
  std::mutex lock_;
};
