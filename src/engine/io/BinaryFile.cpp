/*
 * Wraps one POSIX file descriptor that its object alone owns and closes. A descriptor of -1 means
 * closed, and operations on a closed file fail without touching the error text. Failed opens,
 * reads, writes, truncations and syncs leave their cause in error_, which a later success does not
 * clear.
 */
#include "engine/io/BinaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace engine {

BinaryFile::~BinaryFile() { Close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  // Without this test a self-move would close the file and then keep -1.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

BinaryFile BinaryFile::OpenRead(const std::filesystem::path& path) {
  // A failed open yields -1, the closed state, so the caller still gets an object and can ask it
  // for the error.
  BinaryFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.isOpen()) file.SetErrorFromErrno("open");
  return file;
}

BinaryFile BinaryFile::OpenAppend(const std::filesystem::path& path) {
  BinaryFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!file.isOpen()) file.SetErrorFromErrno("open");
  return file;
}

int64_t BinaryFile::Read(void* buffer, size_t length) {
  if (!isOpen()) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, length);
    // Fewer bytes than asked for is a success, so a caller wanting a full block must read on.
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    SetErrorFromErrno("read");
    return -1;
  }
}

bool BinaryFile::Append(const void* data, size_t length) {
  if (!isOpen()) return false;
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd_, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrorFromErrno("write");
      return false;
    }
    bytes += n;
    // A write may take only a part: after 60 of 100 bytes the loop goes on at byte 60 with 40
    // left. If a later write fails, the part already written stays in the file.
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool BinaryFile::Truncate(int64_t length) {
  if (!isOpen()) return false;
  if (::ftruncate(fd_, length) != 0) {
    SetErrorFromErrno("truncate");
    return false;
  }
  return true;
}

int64_t BinaryFile::Size() const {
  struct stat st {};
  if (!isOpen() || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool BinaryFile::Sync() {
  if (!isOpen()) return false;
  if (::fsync(fd_) != 0) {
    SetErrorFromErrno("fsync");
    return false;
  }
  return true;
}

void BinaryFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Back to -1, so a second Close or the destructor does not close a descriptor number that may be
  // in use again.
  fd_ = -1;
}

void BinaryFile::SetErrorFromErrno(const char* what) {
  error_ = std::string(what) + ": " + std::strerror(errno);
}

}  // namespace engine
