#include "engine/io/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

#include "engine/io/OncePerCauseSink.h"

namespace engine {

namespace {
std::mutex g_mutex;

// Never destroyed: a download worker or a static's destructor may still log while the process
// exits, after function statics have gone.
std::shared_ptr<spdlog::logger>& Logger() {
  static auto* logger = new std::shared_ptr<spdlog::logger>([] {
    auto console = std::make_shared<OncePerCauseSink>(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    console->set_level(spdlog::level::info);
    auto l = std::make_shared<spdlog::logger>("temposight", console);
    l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    l->set_level(spdlog::level::debug);
    return l;
  }());
  return *logger;
}

// Messages quote outside data; a line stays readable and the log file bounded whatever they hold.
constexpr size_t kMaxMessageBytes = 1024;

std::string Line(std::string_view tag, std::string_view message) {
  if (message.size() <= kMaxMessageBytes) return fmt::format("[{}] {}", tag, message);
  size_t cut = kMaxMessageBytes;
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return fmt::format("[{}] {}... ({} bytes more)", tag, message.substr(0, cut), message.size() - cut);
}
}  // namespace

void Log::ToFile(const std::filesystem::path& dataDir) {
  std::lock_guard lock(g_mutex);
  try {
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dataDir / "temposight.log").string());
    file->set_level(spdlog::level::debug);
    Logger()->sinks().push_back(file);
  } catch (const spdlog::spdlog_ex& e) {
    // A read-only or full data folder costs the log file, never the game.
    Logger()->warn(Line("Log", std::string("no log file: ") + e.what()));
  }
}

void Log::SetQuiet(bool quiet) {
  Logger()->sinks().front()->set_level(quiet ? spdlog::level::warn : spdlog::level::info);
}

void Log::SetSilent(bool silent) {
  Logger()->sinks().front()->set_level(silent ? spdlog::level::off : spdlog::level::info);
}

void Log::Info(std::string_view tag, std::string_view message) { Logger()->info(Line(tag, message)); }
void Log::Warn(std::string_view tag, std::string_view message) { Logger()->warn(Line(tag, message)); }
void Log::Error(std::string_view tag, std::string_view message) { Logger()->error(Line(tag, message)); }
void Log::Debug(std::string_view tag, std::string_view message) { Logger()->debug(Line(tag, message)); }
void Log::Flush() { Logger()->flush(); }

}  // namespace engine
