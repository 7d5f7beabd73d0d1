#pragma once
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace engine {

// A console sink that shows each warning or error once per cause: a line whose text, digits
// aside, was shown before is left out (the log file keeps every one). A server that stays down
// then costs one line on the terminal, not one every few seconds. Lower levels pass unchanged.
class OncePerCauseSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit OncePerCauseSink(std::shared_ptr<spdlog::sinks::sink> console);
  // The cause of a line: its text with every run of digits as one '#'.
  static std::string CauseOf(std::string_view text);
  static constexpr size_t kMaxCauses = 4096;

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override;
  void set_pattern_(const std::string& pattern) override;
  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  std::shared_ptr<spdlog::sinks::sink> console_;
  std::unordered_set<std::string> shown_;
};

}  // namespace engine
