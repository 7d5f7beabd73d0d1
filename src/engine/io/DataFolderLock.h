#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// One process per data folder: an exclusive flock on DATA/temposight.lock, held for the life of the
// process. The system drops it when the process ends, also when it is killed, so no stale lock is
// ever left behind. Two processes writing one profile lose each other's updates.
class DataFolderLock {
 public:
  static constexpr const char* kFileName = "temposight.lock";

  // The lock of `folder`, or nothing when another process holds it (or the file cannot be made),
  // with `error` saying so. A folder nobody may write to needs no lock and gets one that holds
  // nothing.
  static std::optional<DataFolderLock> Acquire(const std::filesystem::path& folder, std::string& error);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace engine
