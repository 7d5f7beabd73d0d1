/*
 * Filters what reaches the wrapped console sink: a warning or worse is reduced to a key and
 * dropped if that key is already in shown_, while base_sink holds its mutex around the lookup and
 * the insert.
 */
#include "engine/io/OncePerCauseSink.h"

namespace engine {

OncePerCauseSink::OncePerCauseSink(std::shared_ptr<spdlog::sinks::sink> console) : console_(std::move(console)) {}

std::string OncePerCauseSink::CauseOf(std::string_view text) {
  const auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  std::string cause;
  cause.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!digit(i)) {
      // Only the first digit of a run writes a '#', so "retry 12 of 300" gives "retry # of #".
      cause.push_back(text[i]);
    } else if (i == 0 || !digit(i - 1)) {
      cause.push_back('#');
    }
  }
  return cause;
}

void OncePerCauseSink::sink_it_(const spdlog::details::log_msg& message) {
  if (message.level >= spdlog::level::warn) {
    const std::string_view text(message.payload.data(), message.payload.size());
    // The level leads the key, so the same text logged as a warning and later as an error is shown
    // both times.
    std::string cause = std::to_string(static_cast<int>(message.level)) + CauseOf(text);
    if (shown_.count(cause)) return;
    // Bounded: past the limit new causes are still shown, just no longer remembered.
    if (shown_.size() < kMaxCauses) shown_.insert(std::move(cause));
  }
  if (console_->should_log(message.level)) console_->log(message);
}

void OncePerCauseSink::flush_() { console_->flush(); }
void OncePerCauseSink::set_pattern_(const std::string& pattern) { console_->set_pattern(pattern); }
void OncePerCauseSink::set_formatter_(std::unique_ptr<spdlog::formatter> formatter) {
  console_->set_formatter(std::move(formatter));
}

}  // namespace engine
