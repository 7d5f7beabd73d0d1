#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VorniskTools {

// File helpers shared across the game. Downloads and media loading go through the engine's
// network layer and live with the download manager.
class FileTool {
 public:
  // Every file below `path`, subfolders included: the files of a folder (by name) first, then its
  // subfolders (by name). With no list every file passes; with an empty list only names without
  // a "."; otherwise a name must end with "." and one of the extensions.
  static std::vector<std::string> GetAllFileNamesByPath(
      const std::string& path, const std::optional<std::vector<std::string>>& expandNames = std::nullopt);
  // `name` without its last extension, or unchanged when it has none.
  static std::string RemoveExpandName(const std::string& name);
  // Creates the folder that would hold `filepath`.
  static void CreatFilePath(const std::string& filepath);
  // The whole file; a missing file logs "File is not Exists" and gives an empty array.
  static std::vector<uint8_t> GetBytesFromFile(const std::string& filePath);
};

}  // namespace VorniskTools
