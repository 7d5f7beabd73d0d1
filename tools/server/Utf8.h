#pragma once
#include <string_view>

namespace game_server {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut short.
class Utf8 {
 public:
  static bool IsValid(std::string_view text);
};

}  // namespace game_server
