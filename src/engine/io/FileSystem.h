#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The file operations the game uses. Writes that replace a file go through a temporary file and
// a rename, so a reader never sees half a file.
class FileSystem {
 public:
  static bool Exists(const std::filesystem::path& path);
  static bool IsDirectory(const std::filesystem::path& path);
  static std::optional<std::string> ReadText(const std::filesystem::path& path);
  static std::optional<std::vector<uint8_t>> ReadBytes(const std::filesystem::path& path);
  // A file from someone else (a shared replay, a download): only a regular file of at most
  // `maxBytes`, judged before anything is read. A device, a FIFO (never waited on), a folder or a
  // larger file gives nothing, with the reason in `error`.
  static std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes,
                                                    std::string& error);
  // Writes, flushes and renames into place; returns false (and leaves the old file) on failure.
  static bool WriteAtomic(const std::filesystem::path& path, std::string_view data);
  static bool Remove(const std::filesystem::path& path);
  // Removes a folder and everything below it; false when something could not be removed.
  static bool RemoveAll(const std::filesystem::path& path);
  // Makes a new, empty folder under the system's temporary folder; empty path on failure.
  static std::filesystem::path CreateTemporaryDirectory(const std::string& prefix);
  static bool Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  static bool CreateDirectories(const std::filesystem::path& path);
  static int64_t FileSize(const std::filesystem::path& path);  // -1 when missing
  static std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& dir,
                                                      bool recursive = false);
  // True when `name` is one plain file name: not empty, not "." or "..", no separator, no NUL, at
  // most 255 bytes.
  static bool IsSafeFileName(std::string_view name);
  // True when `path` stays inside `root`, both as written and where symbolic links really lead.
  static bool IsInside(const std::filesystem::path& root, const std::filesystem::path& path);
};

}  // namespace engine
