/*
 * Takes the first non-empty setting in order of precedence, makes sure that folder exists, and
 * throws when there is no setting or the folder cannot be made, without trying the next one.
 */
#include "engine/io/DataDirectory.h"

#include <cstdlib>
#include <stdexcept>

#include "engine/io/FileSystem.h"

namespace engine {

std::filesystem::path DataDirectory::Resolve(const std::string& flagValue) {
  std::filesystem::path dir;
  if (!flagValue.empty()) {
    dir = flagValue;
  } else if (const char* env = std::getenv(kEnvironmentVariable); env && *env) {
    dir = env;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    dir = std::filesystem::path(xdg) / "temposight";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::filesystem::path(home) / ".local" / "share" / "temposight";
  } else {
    throw std::runtime_error("no data directory: set --data-dir or TEMPOSIGHT_DATA_DIR");
  }
  if (!FileSystem::CreateDirectories(dir)) {
    throw std::runtime_error("cannot create data directory " + dir.string());
  }
  // A relative setting is tied to the current directory now, so a later change of directory does
  // not move the data.
  return std::filesystem::absolute(dir);
}

}  // namespace engine
