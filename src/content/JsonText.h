#pragma once
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace VorniskTools {

// JSON of the data files: members keep their file order (song records are read by position),
// parsing is bounded in nesting depth, and values are read "as text" the way the data files
// expect (the string "2" and the number 2 read alike).
class JsonText {
 public:
  using Value = nlohmann::ordered_json;
  // Our files nest three levels at most; anything far deeper is hostile or broken.
  static constexpr int kMaxDepth = 64;

  // Throws std::runtime_error for bad JSON or nesting deeper than maxDepth.
  static Value Parse(std::string_view text, int maxDepth = kMaxDepth);

  // The elements of a top-level array, without building it: throws std::runtime_error as Parse
  // does, and for a text that is no array; nothing of the array is kept.
  static size_t CountElements(std::string_view text, int maxDepth = kMaxDepth);
  // Hands the elements of a top-level array to `each` one at a time, never holding the whole
  // array (a catalogue of a hundred thousand records costs one record's memory, not all of
  // them). Meant for a text CountElements took: a text that turns out bad half way throws
  // after the elements before the fault were handed over.
  static void ForEachElement(std::string_view text, const std::function<void(const Value&)>& each);

  // The text of a string or number value; nothing for null, booleans, arrays and objects.
  static std::optional<std::string> ValueText(const Value& value);
  // The value at `position` of an array, or of an object's members in file order.
  static const Value* AtPosition(const Value& record, size_t position);
  static size_t PositionCount(const Value& record);

  // Strict conversions of a whole text (surrounding spaces allowed); throw std::runtime_error.
  static int ToInt(std::string_view text);
  static float ToFloat(std::string_view text);
};

}  // namespace VorniskTools
