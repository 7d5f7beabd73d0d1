#pragma once
#include <string>

namespace engine {

// Opens a URL with the desktop's opener (xdg-open unless TEMPOSIGHT_URL_OPENER names another
// program). The URL is the opener's one argument; nothing goes through a shell.
class UrlOpener {
 public:
  static constexpr const char* kEnvironmentVariable = "TEMPOSIGHT_URL_OPENER";
  static constexpr const char* kDefaultOpener = "xdg-open";

  // False for a URL that is empty, starts with "-" (an option to the opener), holds a control
  // character or a space, or when the opener cannot start.
  static bool Open(const std::string& url);
  static bool IsOpenable(const std::string& url);
  static std::string Opener();
  // Overrides the environment and the default (tests, flags); empty clears the override.
  static void SetOpener(const std::string& program);
};

}  // namespace engine
