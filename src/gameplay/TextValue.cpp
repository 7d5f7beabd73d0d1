/*
 * Turns JSON values into plain text and text into numbers. Parsing is strict and independent of
 * the locale: the whole text must be a number, or an exception is thrown.
 */
#include "gameplay/TextValue.h"

#include <charconv>
#include <stdexcept>

std::string TextValue::Of(const nlohmann::json& value) {
  // Taken directly because dump would add quotes; the number 12 becomes "12" through dump below.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

int TextValue::ToInt(std::string_view text) {
  int out = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars doesn't accept a leading plus, so "+5" is read from the 5.
  if (!text.empty() && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out);
  // Rejects empty text, values out of range and leftovers such as the "a" in "12a".
  if (text.empty() || ec != std::errc() || end != last) {
    throw std::invalid_argument("not a decimal integer: '" + std::string(text) + "'");
  }
  return out;
}

float TextValue::ToFloat(std::string_view text) {
  float out = 0.0f;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (!text.empty() && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
  if (text.empty() || ec != std::errc() || end != last) {
    throw std::invalid_argument("not a decimal number: '" + std::string(text) + "'");
  }
  return out;
}

int TextValue::ToIntOr(std::string_view text, int fallback) {
  // Only empty text gives the fallback; malformed text still throws.
  return text.empty() ? fallback : ToInt(text);
}

float TextValue::ToFloatOr(std::string_view text, float fallback) {
  return text.empty() ? fallback : ToFloat(text);
}
