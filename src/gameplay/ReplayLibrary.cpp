/*
 * Keeps finished runs as numbered files in one folder, where the number in the file name gives
 * both the age of a run and the next number to use. Add checks the folder, picks a number, writes
 * the file and then calls Prune, which reads the stored replays back to find the best score of
 * each level. Add and Prune each stop early when the folder leads outside the data directory; Runs
 * just lists what is there. No index is held in memory, so every call scans the folder afresh.
 */
#include "gameplay/ReplayLibrary.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "gameplay/ReplayFile.h"

namespace {
constexpr const char* kTag = "Replay";
constexpr std::string_view kPrefix = "run-";
constexpr std::string_view kSuffix = ".replay";

// The run number of one of our file names; nothing for any other file.
std::optional<long> RunNumber(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  // The name must be longer than both ends together (11 characters), so "run-.replay" is refused
  // and the length computed below is at least 1.
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  const std::string_view digits(name.data() + kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole middle part must be a number: "run-12a.replay" stops at the "a", "run--5.replay"
  // parses as -5, and a value too large for long sets `ec`; all three are refused.
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 0) return std::nullopt;
  return n;
}

struct StoredRun {
  long number = 0;
  std::filesystem::path file;
};

std::vector<StoredRun> StoredRuns(const std::filesystem::path& folder) {
  std::vector<StoredRun> runs;
  for (const auto& file : engine::FileSystem::ListFiles(folder)) {
    if (auto n = RunNumber(file)) runs.push_back({*n, file});
  }
  // Sorted by value because text order fails once a number outgrows its padding: "run-1000000"
  // would come before "run-999999".
  std::sort(runs.begin(), runs.end(), [](const StoredRun& a, const StoredRun& b) { return a.number < b.number; });
  return runs;
}
}  // namespace

std::filesystem::path ReplayLibrary::Folder(const std::filesystem::path& dataDir) { return dataDir / "replays"; }

namespace {
// The replay folder may be a planted link: writing or pruning through it would put files in, or
// delete files of, a folder that is not the player's replays.
bool FolderStaysInside(const std::filesystem::path& dataDir) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::absolute(dataDir, ec);
  if (!ec && engine::FileSystem::IsInside(root, ReplayLibrary::Folder(root))) return true;
  engine::Log::Warnf(kTag, "{} leads out of the data folder; replays are neither kept nor removed there",
                     ReplayLibrary::Folder(dataDir).string());
  return false;
}
}  // namespace

std::vector<std::filesystem::path> ReplayLibrary::Runs(const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> out;
  for (const StoredRun& run : StoredRuns(Folder(dataDir))) out.push_back(run.file);
  return out;
}

std::optional<std::filesystem::path> ReplayLibrary::Add(const std::filesystem::path& dataDir, const ReplayData& replay) {
  const std::filesystem::path folder = Folder(dataDir);
  if (!FolderStaysInside(dataDir)) return std::nullopt;
  if (!engine::FileSystem::CreateDirectories(folder)) {
    engine::Log::Warnf(kTag, "cannot make {}; the run is not kept", folder.string());
    return std::nullopt;
  }
  const std::vector<StoredRun> runs = StoredRuns(folder);
  // Counts on from the highest number, not from how many files there are, since pruning leaves
  // gaps: runs 3 and 50 to 69 give 70.
  const long number = runs.empty() ? 1 : runs.back().number + 1;
  const std::filesystem::path file = folder / fmt::format("{}{:06}{}", kPrefix, number, kSuffix);
  if (!ReplayFile::Write(file, replay)) {
    engine::Log::Warnf(kTag, "cannot write {}", file.string());
    return std::nullopt;
  }
  // Pruned after the write, so the new run, having the highest number, is among the recent ones
  // and `file` still exists on return.
  Prune(dataDir);
  return file;
}

void ReplayLibrary::Prune(const std::filesystem::path& dataDir) {
  if (!FolderStaysInside(dataDir)) return;
  const std::vector<StoredRun> runs = StoredRuns(Folder(dataDir));
  // Besides sparing the reads below, this keeps `runs.size() - kKeptRuns` from wrapping around.
  if (runs.size() <= kKeptRuns) return;
  // The best run of each level (the earliest of equal scores) stays, however old; an unreadable
  // file plays nothing and goes once it is no longer among the last runs.
  std::map<int, std::pair<int, long>> best;  // level -> (score, run number)
  for (const StoredRun& run : runs) {
    std::string error;
    const std::optional<ReplayData> replay = ReplayFile::Read(run.file, error);
    if (!replay) continue;
    auto it = best.find(replay->levelId);
    // Runs come oldest first and a tie does not replace the entry: scores 500, 700, 700 in runs 1,
    // 2, 3 leave run 2 as the best.
    if (it == best.end() || replay->score > it->second.first) best[replay->levelId] = {replay->score, run.number};
  }
  // With 25 runs this is the number at index 5, so the five older ones may go unless one is a
  // level's best.
  const long firstRecent = runs[runs.size() - kKeptRuns].number;
  for (const StoredRun& run : runs) {
    if (run.number >= firstRecent) continue;
    const bool isBest = std::any_of(best.begin(), best.end(), [&](const auto& b) { return b.second.second == run.number; });
    if (isBest) continue;
    // A file that cannot be removed does not stop the loop; the next Prune meets it again.
    if (!engine::FileSystem::Remove(run.file)) engine::Log::Warnf(kTag, "cannot remove {}", run.file.string());
  }
}
