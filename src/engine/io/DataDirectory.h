#pragma once
#include <filesystem>
#include <string>

namespace engine {

// Where the player's data lives: the --data-dir flag, else TEMPOSIGHT_DATA_DIR, else
// $XDG_DATA_HOME/temposight, else ~/.local/share/temposight. Created when missing.
class DataDirectory {
 public:
  static constexpr const char* kEnvironmentVariable = "TEMPOSIGHT_DATA_DIR";
  static std::filesystem::path Resolve(const std::string& flagValue = "");
};

}  // namespace engine
