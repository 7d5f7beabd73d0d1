/*
 * Brings numbers from content into their allowed range, or refuses them by throwing. Both Bounded
 * overloads clamp to the nearer end and report through TellClamped, whose single counter is shared
 * by all values. Positive never clamps, and Excerpt shortens text for log lines.
 */
#include "content/ContentLimits.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "Content";
// A level of a million bad notes must not write a million lines: the first few are told, then
// one in ten thousand.
constexpr int kToldInFull = 20;
constexpr int kToldEvery = 10000;

void TellClamped(std::string_view what, const std::string& from, const std::string& to) {
  static std::atomic<int> told{0};
  const int n = told.fetch_add(1, std::memory_order_relaxed);
  // n counts from 0, so clamps 0 to 19 are logged, then 10000, 20000 and so on.
  if (n < kToldInFull || n % kToldEvery == 0) {
    engine::Log::Warnf(kTag, "{} {} is out of range; using {}{}", what, from, to,
                       n >= kToldInFull ? " (and more like it)" : "");
  }
}
}  // namespace

int ContentLimits::Bounded(std::string_view what, int value, int lo, int hi) {
  if (value >= lo && value <= hi) return value;
  const int bounded = value < lo ? lo : hi;
  TellClamped(what, std::to_string(value), std::to_string(bounded));
  return bounded;
}

float ContentLimits::Bounded(std::string_view what, float value, float lo, float hi) {
  // NaN fails both comparisons below and would come out as `hi`, so it is refused first.
  if (!std::isfinite(value)) throw std::invalid_argument(std::string(what) + " is not a finite number");
  if (value >= lo && value <= hi) return value;
  const float bounded = value < lo ? lo : hi;
  TellClamped(what, std::to_string(value), std::to_string(bounded));
  return bounded;
}

float ContentLimits::Positive(std::string_view what, float value) {
  if (!std::isfinite(value) || value <= 0.0f) {
    throw std::invalid_argument(std::string(what) + " must be a number above zero, not " + std::to_string(value));
  }
  return value;
}

std::string_view ContentLimits::Excerpt(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte left out. With a limit of 40 and a three-byte character at 39 to
  // 41, cut steps back to 39.
  size_t cut = limit;
  // Back off continuation bytes so the excerpt stays valid UTF-8.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}
