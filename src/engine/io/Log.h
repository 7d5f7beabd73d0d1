#pragma once
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

namespace engine {

// The engine log: console (stderr, so stdout stays clean for the headless JSON) and, once a data
// directory is known, "temposight.log" in it. Every line carries the subsystem's tag. The console
// shows a warning or error once per cause (OncePerCauseSink); the file has every line.
class Log {
 public:
  static void ToFile(const std::filesystem::path& dataDir);
  static void SetQuiet(bool quiet);  // console shows warnings and errors only
  static void SetSilent(bool silent);  // console shows nothing (fuzzing, where every input is bad)
  static void Info(std::string_view tag, std::string_view message);
  static void Warn(std::string_view tag, std::string_view message);
  static void Error(std::string_view tag, std::string_view message);
  static void Debug(std::string_view tag, std::string_view message);
  static void Flush();

  template <class... Args>
  static void Infof(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
    Info(tag, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Warnf(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
    Warn(tag, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Errorf(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
    Error(tag, fmt::format(f, std::forward<Args>(args)...));
  }
};

}  // namespace engine
