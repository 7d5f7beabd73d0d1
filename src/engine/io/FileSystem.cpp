/*
 * Reads, writes, lists and checks files, turning operating-system errors into false, an empty
 * optional, an empty path or -1. ReadBytes builds on ReadText, WriteAtomic on CreateDirectories,
 * and IsInside on two passes of LexicallyInside. No state is kept between calls, so an answer such
 * as that of Exists holds for the moment of the call. ReadRegularFile and WriteAtomic work on raw
 * descriptors, which give them the open flags, fstat and fsync they depend on.
 */
#include "engine/io/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

// An error while looking, such as a parent folder that may not be searched, reads as not existing.
bool FileSystem::Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool FileSystem::IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::optional<std::string> FileSystem::ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::optional<std::vector<uint8_t>> FileSystem::ReadBytes(const fs::path& path) {
  auto text = ReadText(path);
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}

std::optional<std::string> FileSystem::ReadRegularFile(const fs::path& path, uint64_t maxBytes, std::string& error) {
  // Non-blocking open: a FIFO without a writer would otherwise wait for ever right here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  // Failures after the open leave through here, so that the descriptor is closed and the reason
  // set together.
  const auto fail = [&](std::string why) -> std::optional<std::string> {
    ::close(fd);
    error = std::move(why);
    return std::nullopt;
  };
  // Asking the open descriptor instead of the path means the file judged is the file read, even if
  // the path is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail("cannot read " + path.string());
  if (!S_ISREG(info.st_mode)) return fail(path.string() + " is not a regular file");
  if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    return fail(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
  }
  std::string out(static_cast<size_t>(info.st_size), '\0');
  size_t got = 0;
  // With maxBytes 10 and a 10-byte file, the buffer grows to 11 and the next read gives 0, so the
  // file is accepted. Had it gained a byte, got would reach 11, the buffer could grow no more, and
  // the check after the loop would refuse it.
  for (;;) {
    // One byte of room past the limit tells a file that grew since the check.
    if (got == out.size()) out.resize(std::min<uint64_t>(maxBytes + 1, out.size() + 4096));
    if (got == out.size()) break;
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read " + path.string());
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > maxBytes) return fail(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
  ::close(fd);
  out.resize(got);
  return out;
}

bool FileSystem::WriteAtomic(const fs::path& path, std::string_view data) {
  if (path.has_parent_path()) CreateDirectories(path.parent_path());
  // The temporary file lies beside the target because rename replaces a file in one step only
  // within one file system.
  const fs::path temp = path.string() + ".writing";
  // A link planted where the temporary file goes is not followed (it would truncate its target).
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  size_t written = 0;
  // write may take fewer bytes than it was offered, so each round goes on where the last one
  // stopped.
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a power loss could leave the final name on
  // an incomplete file.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Also false when there was nothing to remove.
bool FileSystem::Remove(const fs::path& path) {
  std::error_code ec;
  return fs::remove(path, ec);
}

bool FileSystem::RemoveAll(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec;
}

fs::path FileSystem::CreateTemporaryDirectory(const std::string& prefix) {
  std::error_code ec;
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
  std::string pattern = (fs::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
  if (ec || !::mkdtemp(pattern.data())) return {};
  return pattern;
}

bool FileSystem::Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

bool FileSystem::CreateDirectories(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return !ec || fs::is_directory(path, ec);
}

int64_t FileSystem::FileSize(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

std::vector<fs::path> FileSystem::ListFiles(const fs::path& dir, bool recursive) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
      if (it->is_regular_file()) out.push_back(it->path());
    }
  } else {
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
      if (it->is_regular_file()) out.push_back(it->path());
    }
  }
  // Directory iterators promise no order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

bool FileSystem::IsSafeFileName(std::string_view name) {
  // Longer names fail on every common file system (NAME_MAX); a 4 KB name is someone's probe.
  constexpr size_t kMaxNameBytes = 255;
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

namespace {
// Compares whole components after "." and ".." are folded. With root /data, the path /data2/x
// fails at "data2", and ../x becomes /x and fails too, while /data/a/../b becomes /data/b and
// passes. The root itself counts as inside.
bool LexicallyInside(const fs::path& root, const fs::path& path) {
  const fs::path r = root.lexically_normal();
  const fs::path p = (path.is_absolute() ? path : root / path).lexically_normal();
  auto ri = r.begin(), pi = p.begin();
  for (; ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // trailing separator
    if (pi == p.end() || *ri != *pi) return false;
  }
  return true;
}
}  // namespace

bool FileSystem::IsInside(const fs::path& root, const fs::path& path) {
  if (!LexicallyInside(root, path)) return false;
  // A symbolic link planted below the root may lead anywhere: judge where the path really is.
  std::error_code ec;
  // weakly_canonical resolves the part of a path that exists and keeps the rest, so a file not yet
  // created can be judged. The root is resolved as well, since it may itself be reached through a
  // link.
  const fs::path realRoot = fs::weakly_canonical(root, ec);
  if (ec) return false;
  const fs::path realPath = fs::weakly_canonical(path.is_absolute() ? path : root / path, ec);
  return !ec && LexicallyInside(realRoot, realPath);
}

}  // namespace engine
