#pragma once
#include <string>
#include <string_view>

namespace VorniskTools {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
class Base64 {
 public:
  static std::string Encode(std::string_view bytes);
  // Skips ASCII whitespace; any other character outside the alphabet, a length that is not a
  // multiple of four or misplaced padding throws std::invalid_argument.
  static std::string Decode(std::string_view text);
};

}  // namespace VorniskTools
