/*
 * Streams the accepted entries of a zip file into one folder and removes what it wrote if one of
 * them fails. ExtractFlat checks the entry count, then walks the entries by index, filters each
 * name, checks the announced size and hands the entry to CopyEntry with the bytes it may still
 * use. CopyEntry reports back what it really unpacked, and that sum shrinks the budget of the
 * entries that follow.
 */
#include "engine/io/ZipArchive.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <vector>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "Zip";
constexpr size_t kChunk = 64 * 1024;

struct ArchiveCloser {
  // zip_discard closes the archive without trying to write changes back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// A failed zip_open leaves only a number and no archive to ask for the text. The text is copied
// into a string before zip_error_fini releases the error.
std::string OpenError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// One entry into `target`, at most `budget` bytes; false with `error` set past it or on a fault.
bool CopyEntry(zip_t* archive, zip_uint64_t index, const std::string& name, const std::filesystem::path& target,
               uint64_t budget, uint64_t& written, std::string& error) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) {
    error = name + " cannot be read: " + zip_strerror(archive);
    return false;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write " + target.string();
    return false;
  }
  std::vector<char> buffer(kChunk);
  written = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (n < 0) {
      error = name + " is damaged: " + zip_file_strerror(entry.get());
      return false;
    }
    if (n == 0) break;
    // Counted and checked before the chunk is written, so the target never receives more than the
    // budget.
    written += static_cast<uint64_t>(n);
    if (written > budget) {
      error = name + " unpacks to more than the archive may hold";
      return false;
    }
    out.write(buffer.data(), n);
  }
  // Closing flushes the stream's buffer, so a disk that fills up at the last moment still shows in
  // the test below, as does any earlier failed write.
  out.close();
  if (!out) {
    error = "cannot write " + target.string();
    return false;
  }
  return true;
}

}  // namespace

bool ZipArchive::ExtractFlat(const std::filesystem::path& archivePath, const std::filesystem::path& dir,
                             const std::function<bool(const std::string&)>& wanted, const Limits& limits,
                             std::string& error) {
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) {
    error = "not a zip archive (" + OpenError(code) + ")";
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) {
    error = "holds " + std::to_string(count) + " entries; an archive may hold at most " +
            std::to_string(limits.maxEntries);
    return false;
  }
  if (!FileSystem::CreateDirectories(dir)) {
    error = "cannot create " + dir.string();
    return false;
  }
  std::vector<std::filesystem::path> written;
  // Also removes the half-written file of the failing entry, because a target is listed before its
  // copy starts.
  const auto fail = [&] {
    for (const auto& f : written) FileSystem::Remove(f);
    return false;
  };
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!raw) continue;
    const std::string name = raw;
    if (!FileSystem::IsSafeFileName(name) || !wanted(name)) {
      if (!name.empty() && name.back() != '/') Log::Infof(kTag, "skipped {}", name);
      continue;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An announced size over the limit fails before anything is unpacked. A missing or understated
    // size passes here and is caught by the budget in CopyEntry.
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > limits.maxEntryBytes) {
      error = name + " is " + std::to_string(stat.size >> 20) + " MB; an entry may be at most " +
              std::to_string(limits.maxEntryBytes >> 20) + " MB";
      return fail();
    }
    const std::filesystem::path target = dir / name;
    if (!FileSystem::IsInside(dir, target)) continue;
    written.push_back(target);
    uint64_t bytes = 0;
    // The subtraction cannot wrap, since no entry may exceed its budget and total therefore stays
    // within maxTotalBytes. With the default limits and 300 MB already unpacked, the next entry
    // gets min(200, 100) = 100 MB.
    const uint64_t budget = std::min(limits.maxEntryBytes, limits.maxTotalBytes - total);
    if (!CopyEntry(archive.get(), static_cast<zip_uint64_t>(i), name, target, budget, bytes, error)) return fail();
    total += bytes;
  }
  return true;
}

}  // namespace engine
