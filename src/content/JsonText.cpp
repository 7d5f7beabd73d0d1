/*
 * Reads JSON text under a nesting limit and turns single values into text or numbers. Parse builds
 * the whole document, while CountElements and ForEachElement walk a top-level array and let go of
 * its elements as the parser meets them. CountElements has to come first of the two, because it
 * makes the checks ForEachElement leaves out. A record's fields can then pass from AtPosition
 * through ValueText to ToInt or ToFloat, and malformed text surfaces as std::runtime_error.
 */
#include "content/JsonText.h"

#include <charconv>

namespace VorniskTools {

namespace {

// Deepest bracket nesting outside strings. A linear scan before parsing keeps a hostile file
// from driving the parser (and the value's destruction) arbitrarily deep.
int NestingDepth(std::string_view text, int stopAbove) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    // Brackets inside a string are plain text, so ["[["] has depth 1; the escape flag keeps an
    // escaped quote from ending the string early.
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > stopAbove) return deepest;
      }
    } else if (c == ']' || c == '}') {
      // Surplus closing brackets can take the depth below zero, but the parser refuses such a text
      // at the first of them.
      --depth;
    }
  }
  return deepest;
}

std::string_view Trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

JsonText::Value JsonText::Parse(std::string_view text, int maxDepth) {
  if (NestingDepth(text, maxDepth) > maxDepth) {
    throw std::runtime_error("JSON nested deeper than " + std::to_string(maxDepth));
  }
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("bad JSON: ") + e.what());
  }
}

size_t JsonText::CountElements(std::string_view text, int maxDepth) {
  if (NestingDepth(text, maxDepth) > maxDepth) {
    throw std::runtime_error("JSON nested deeper than " + std::to_string(maxDepth));
  }
  size_t count = 0;
  bool array = false;
  try {
    // Every element is dropped as soon as it starts: nothing below the top is built.
    Value::parse(text.begin(), text.end(), [&](int depth, nlohmann::json::parse_event_t event, Value&) {
      using Event = nlohmann::json::parse_event_t;
      if (depth == 0) {
        if (event == Event::array_start) array = true;
        return true;
      }
      // Only the start of a nested element counts, not its end: [1,[2,3],{"a":4}] gives one value
      // and two starts, so 3.
      if (depth == 1 && (event == Event::array_start || event == Event::object_start || event == Event::value)) ++count;
      return false;
    });
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("bad JSON: ") + e.what());
  }
  if (!array) throw std::runtime_error("data file is not a JSON array");
  return count;
}

// Neither the nesting depth nor the kind of the top-level value is tested here, hence the need for
// CountElements beforehand.
void JsonText::ForEachElement(std::string_view text, const std::function<void(const Value&)>& each) {
  try {
    Value::parse(text.begin(), text.end(), [&](int depth, nlohmann::json::parse_event_t event, Value& parsed) {
      using Event = nlohmann::json::parse_event_t;
      if (depth != 1) return true;
      // An element is whole at its end (or is a single value): handed over, then dropped.
      if (event == Event::array_end || event == Event::object_end || event == Event::value) {
        // The reference holds only during the call, so `each` must copy what it wants to keep. A
        // JSON library exception thrown by `each` also leaves as "bad JSON".
        each(parsed);
        return false;
      }
      return true;
    });
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("bad JSON: ") + e.what());
  }
}

std::optional<std::string> JsonText::ValueText(const Value& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  // A float keeps its fraction: 2.0 becomes "2.0", which ToInt refuses, while the integer 2
  // becomes "2".
  if (value.is_number_float()) return value.dump();
  return std::nullopt;
}

const JsonText::Value* JsonText::AtPosition(const Value& record, size_t position) {
  if (position >= PositionCount(record)) return nullptr;
  if (record.is_array()) return &record[position];
  // Object members are reached by stepping from the first, so the cost grows with the position.
  // The returned pointer is into `record` and lives no longer than it.
  auto it = record.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(position));
  return &*it;
}

size_t JsonText::PositionCount(const Value& record) {
  // The library reports size 1 for a string or number, so scalars are set to 0 here and AtPosition
  // gives null for them.
  return record.is_array() || record.is_object() ? record.size() : 0;
}

int JsonText::ToInt(std::string_view text) {
  std::string_view t = Trim(text);
  // from_chars takes no leading "+", so one is dropped: " +42 " reads as 42.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The end check refuses trailing characters ("12a"), and `ec` refuses a number outside the range
  // of int.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
    throw std::runtime_error("not a decimal integer: \"" + std::string(text) + "\"");
  }
  return value;
}

float JsonText::ToFloat(std::string_view text) {
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  float value = 0.0f;
  // Exponents are accepted ("1.5e2" is 150), and the decimal separator is a point whatever the
  // locale.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
    throw std::runtime_error("not a decimal number: \"" + std::string(text) + "\"");
  }
  return value;
}

}  // namespace VorniskTools
