#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

// A file read or appended in blocks, for data too large to hold whole (downloads, fingerprints).
// Every call reports failure through its result and `error()`; nothing throws.
class BinaryFile {
 public:
  BinaryFile() = default;
  ~BinaryFile();
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  static BinaryFile OpenRead(const std::filesystem::path& path);
  // Opens for appending, creating the file (not its folder) when missing.
  static BinaryFile OpenAppend(const std::filesystem::path& path);

  bool isOpen() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

  // Bytes read into `buffer` (0 at the end), or -1 on a read error.
  int64_t Read(void* buffer, size_t length);
  bool Append(const void* data, size_t length);
  bool Truncate(int64_t length);
  int64_t Size() const;  // -1 when unknown
  // Flushes written bytes to the disk, so a rename after it never exposes a file with holes.
  bool Sync();
  void Close();

 private:
  explicit BinaryFile(int fd) : fd_(fd) {}
  void SetErrorFromErrno(const char* what);

  int fd_ = -1;
  std::string error_;
};

}  // namespace engine
