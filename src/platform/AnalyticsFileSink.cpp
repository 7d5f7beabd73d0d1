/*
 * Writes analytics events to a file of JSON lines that is rotated by size. Install consults the
 * on/off setting and registers a sink object that lives as long as Analytics holds the lambda.
 * Write stamps and formats the event first, then takes the lock to find the path, create the
 * folder, rotate and append.
 */
#include "platform/AnalyticsFileSink.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/io/BinaryFile.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "analytics";

// No value means the environment decides, which a plain bool could not express.
std::optional<bool>& EnabledOverride() {
  static std::optional<bool> enabled;
  return enabled;
}

std::string UtcText(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  // Fills the local struct instead of a shared static buffer, which matters because formatting
  // happens before Write takes its lock. For 1500 ms the seconds are 1 and the remainder 500,
  // giving "1970-01-01T00:00:01.500Z".
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
}

std::chrono::system_clock::time_point Now() {
  if (engine::Engine::HasInstance()) return engine::Engine::Get().wallClock().Now();
  return std::chrono::system_clock::now();
}
}  // namespace

AnalyticsFileSink::AnalyticsFileSink(std::filesystem::path folder, int64_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

bool AnalyticsFileSink::IsEnabled() {
  // The override wins over the environment. An unset variable, or a value other than the three
  // exact lower-case words below, leaves the file on.
  if (EnabledOverride()) return *EnabledOverride();
  const char* env = std::getenv(kEnvironmentVariable);
  if (!env) return true;
  const std::string value = env;
  return !(value == "off" || value == "0" || value == "false");
}

void AnalyticsFileSink::SetEnabled(bool enabled) { EnabledOverride() = enabled; }
void AnalyticsFileSink::ClearEnabledOverride() { EnabledOverride().reset(); }

bool AnalyticsFileSink::Install() {
  if (!IsEnabled()) {
    engine::Log::Info(kTag, "analytics file switched off");
    // Also removes a sink set earlier, so calling Install after switching off stops the writing.
    Analytics::SetSink(nullptr);
    return false;
  }
  // std::function needs a copyable target and the sink holds a mutex, so the lambda shares a
  // pointer to it.
  auto sink = std::make_shared<AnalyticsFileSink>();
  Analytics::SetSink([sink](const AnalyticsEvent& event) { sink->Write(event); });
  return true;
}

std::string AnalyticsFileSink::FormatLine(const AnalyticsEvent& event,
                                          std::chrono::system_clock::time_point time) {
  // The ordered type keeps the keys as inserted; the plain one would sort them by name.
  nlohmann::ordered_json line;
  line["time"] = UtcText(time);
  line["name"] = event.name;
  line["label"] = event.label;
  // Makes an event without attributes write {} instead of null.
  line["attributes"] = nlohmann::ordered_json::object();
  for (const auto& [key, value] : event.attributes) line["attributes"][key] = value;
  // Error texts may carry bytes that are not UTF-8: they are replaced, never a reason to drop.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::filesystem::path AnalyticsFileSink::FilePath() const {
  const std::filesystem::path folder =
      folder_.empty() ? std::filesystem::path(GameConfig::persistentDataPath()) : folder_;
  return folder / kFileName;
}

void AnalyticsFileSink::RotateIfFull(const std::filesystem::path& path) {
  // Tested before the append, so a file one byte short of the limit still takes a whole line and
  // moves at the next write.
  if (engine::FileSystem::FileSize(path) < maxBytes_) return;
  std::filesystem::path older = path;
  older += ".1";
  // After a failed rename the event still goes to the full file, and the next write tries again.
  if (!engine::FileSystem::Rename(path, older)) engine::Log::Warn(kTag, "cannot rotate the analytics file");
}

bool AnalyticsFileSink::Write(const AnalyticsEvent& event) {
  const std::string line = FormatLine(event, Now());
  // Rotation and append stay under one lock: two threads that both saw a full file could otherwise
  // rename twice, the second putting the new file over the older one.
  std::lock_guard<std::mutex> guard(lock_);
  const std::filesystem::path path = FilePath();
  engine::FileSystem::CreateDirectories(path.parent_path());
  RotateIfFull(path);
  engine::BinaryFile file = engine::BinaryFile::OpenAppend(path);
  if (!file.isOpen() || !file.Append(line.data(), line.size())) {
    engine::Log::Warnf(kTag, "event {} not written: {}", event.name, file.error());
    return false;
  }
  return true;
}
