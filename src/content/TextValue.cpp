/*
 * Turns JSON values into text and text into numbers, in two separate steps. The templates hold the
 * one conversion shared by the json and ordered_json overloads, which are distinct types. A JSON
 * null becomes empty text, which the Or variants then read as their fallback, while the strict
 * parsers reject it.
 */
#include "content/TextValue.h"

#include <charconv>
#include <stdexcept>

namespace {
template <class Json>
std::string TextOf(const Json& value) {
  // Strings are taken by content because dump would add quotes and escapes.
  if (value.is_string()) return value.template get<std::string>();
  if (value.is_null()) return "";
  // A nested list or object is no value of a data file; dumping it would copy hostile bulk around.
  if (value.is_structured()) throw std::invalid_argument("expected a text or a number, found a nested value");
  // Numbers and booleans are left here: 2 gives "2", 1.0 gives "1.0" and true gives "true".
  return value.dump();
}

template <class Json>
std::vector<std::string> TextsOf(const Json& entry) {
  if (!entry.is_array()) throw std::invalid_argument("expected an array of values");
  std::vector<std::string> out;
  out.reserve(entry.size());
  for (const auto& v : entry) out.push_back(TextOf(v));
  return out;
}
}  // namespace

std::string TextValue::Of(const nlohmann::json& value) { return TextOf(value); }
std::string TextValue::Of(const nlohmann::ordered_json& value) { return TextOf(value); }
std::vector<std::string> TextValue::ListOf(const nlohmann::json& entry) { return TextsOf(entry); }
std::vector<std::string> TextValue::ListOf(const nlohmann::ordered_json& entry) { return TextsOf(entry); }

int TextValue::ToInt(std::string_view text) {
  int out = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts a minus sign but no plus, so a leading plus is skipped. The empty check
  // comes first because there is no character to look at.
  if (!text.empty() && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out);
  // All the text must be used: "12a" stops at the a and "1.0" at the point, so both throw. A value
  // beyond int, such as "3000000000", sets ec and throws too.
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
  // The general format takes both "1000" and "1e3", and from_chars ignores the locale, so the
  // decimal separator is always a point.
  auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
  if (text.empty() || ec != std::errc() || end != last) {
    throw std::invalid_argument("not a decimal number: '" + std::string(text) + "'");
  }
  return out;
}

int TextValue::ToIntOr(std::string_view text, int fallback) { return text.empty() ? fallback : ToInt(text); }

float TextValue::ToFloatOr(std::string_view text, float fallback) {
  return text.empty() ? fallback : ToFloat(text);
}
