#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// Level and lane-weight files are read as text per value: a JSON string gives its content and a
// JSON number the text of the number, so "2" and 2 read alike.
class TextValue {
 public:
  // Throws std::invalid_argument for a nested array or object.
  static std::string Of(const nlohmann::json& value);
  static std::string Of(const nlohmann::ordered_json& value);
  // Every element of an array as text; throws std::invalid_argument when `entry` is no array.
  static std::vector<std::string> ListOf(const nlohmann::json& entry);
  static std::vector<std::string> ListOf(const nlohmann::ordered_json& entry);
  // Whole-text decimal integer; throws std::invalid_argument on anything else.
  static int ToInt(std::string_view text);
  // Whole-text decimal number; throws std::invalid_argument on anything else.
  static float ToFloat(std::string_view text);
  // Empty text reads as the fallback, anything else must parse.
  static int ToIntOr(std::string_view text, int fallback);
  static float ToFloatOr(std::string_view text, float fallback);
};
