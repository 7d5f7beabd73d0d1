/*
 * Reads and writes replay files and finds the level and lane weights a replay needs before it can
 * be played. Paths named in a replay go through NamedFile, which accepts a file only inside the
 * data folder or the replay's own folder. PlayableLevel falls back to the catalogue when that
 * finds nothing, and then compares the level's hash with the recorded one. Failures come back as
 * an empty result with the reason in error.
 */
#include "gameplay/ReplayFile.h"

#include <system_error>

#include "content/CatalogueLevel.h"
#include "content/ContentLimits.h"
#include "content/MD5Utils.h"
#include "engine/io/DataDirectory.h"
#include "engine/io/FileSystem.h"

namespace {
// A replay is shared between players: the files it names are read only from the player's data
// folder or from beside the replay, never from anywhere its author wrote down.
bool InAllowedPlace(const std::filesystem::path& file, const std::filesystem::path& dataDir,
                    const std::filesystem::path& replayFile) {
  // The error_code overloads report a failure instead of throwing, and a path that cannot be made
  // absolute is refused.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) return false;
  const std::filesystem::path besideFolder = std::filesystem::absolute(replayFile, ec).parent_path();
  if (ec) return false;
  return engine::FileSystem::IsInside(dataDir, absolute) || engine::FileSystem::IsInside(besideFolder, absolute);
}

// An empty dataDir stands for the default data folder. If the folder cannot be made absolute it is
// used as it is.
std::filesystem::path DataFolder(const std::filesystem::path& dataDir) {
  std::error_code ec;
  const std::filesystem::path folder = dataDir.empty() ? engine::DataDirectory::Resolve() : dataDir;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  return ec ? folder : absolute;
}

// The file a replay names, where it may be read: as named when that is in an allowed place, else
// the file of the same name beside the replay; empty when neither exists.
std::filesystem::path NamedFile(const std::string& named, const std::filesystem::path& dataDir,
                                const std::filesystem::path& replayFile, bool& outside) {
  // outside tells the caller why nothing was found: a file existed, but in a place that is not
  // allowed. It can also be true when the copy beside the replay is returned, so it has a meaning
  // only with an empty result.
  outside = false;
  if (named.empty()) return {};
  const std::filesystem::path file = named;
  if (engine::FileSystem::Exists(file)) {
    if (InAllowedPlace(file, dataDir, replayFile)) return file;
    outside = true;
  }
  // Only the last part of the recorded path is kept: for a replay in folder r that names x/a.json,
  // the second try is r/a.json.
  if (replayFile.empty() || !engine::FileSystem::IsSafeFileName(file.filename().string())) return {};
  const std::filesystem::path beside = replayFile.parent_path() / file.filename();
  if (!engine::FileSystem::Exists(beside)) return {};
  // A link beside the replay is judged by where it leads.
  if (InAllowedPlace(beside, dataDir, replayFile)) return beside;
  outside = true;
  return {};
}
}  // namespace

std::optional<ReplayData> ReplayFile::Read(const std::filesystem::path& file, std::string& error) {
  if (!engine::FileSystem::Exists(file)) {
    error = "no replay file " + file.string();
    return std::nullopt;
  }
  std::string why;
  const std::optional<std::string> text = engine::FileSystem::ReadRegularFile(file, ReplayData::kMaxBytes, why);
  if (!text) {
    // The size is looked up again only to pick the message, since an oversized file and an
    // unreadable one both come back without text.
    error = engine::FileSystem::FileSize(file) > static_cast<int64_t>(ReplayData::kMaxBytes)
                ? "the replay file is too large"
                : "cannot read the replay file: " + why;
    return std::nullopt;
  }
  return ReplayData::FromText(*text, error);
}

bool ReplayFile::Write(const std::filesystem::path& file, const ReplayData& replay) {
  return engine::FileSystem::WriteAtomic(file, replay.ToText());
}

std::optional<std::filesystem::path> ReplayFile::PlayableLevel(const ReplayData& replay, const std::string& version,
                                                               const std::filesystem::path& dataDir,
                                                               const std::filesystem::path& replayFile,
                                                               std::string& error) {
  // The version must match exactly and is compared first, before any level file is looked for.
  if (replay.version != version) {
    error = "this replay was recorded by version " + replay.version + " and cannot be played by version " + version;
    return std::nullopt;
  }
  bool outside = false;
  std::filesystem::path level = NamedFile(replay.levelFile, DataFolder(dataDir), replayFile, outside);
  std::optional<CatalogueLevel> catalogue;
  // The catalogue is asked only when the named file was not found. A named file that was found but
  // fails the hash check below ends in an error, without a second try here.
  if (level.empty()) {
    catalogue = CatalogueLevel::Find(replay.levelId, dataDir, error);
    if (!catalogue) {
      // When a file was found in a place that is not allowed, that reason replaces the one from
      // the catalogue; otherwise the catalogue's reason is appended.
      error = outside ? "the level file " + replay.levelFile +
                            " of this replay is neither in the data folder nor beside the replay"
                      : "the level of this replay is not on this device: " + error;
      return std::nullopt;
    }
    level = catalogue->levelFile;
  }
  std::string why;
  const std::optional<std::string> bytes =
      engine::FileSystem::ReadRegularFile(level, ContentLimits::kMaxLevelFileBytes, why);
  if (!bytes) {
    error = "the level of this replay cannot be read: " + why;
    return std::nullopt;
  }
  // The hash is taken over the bytes just read, wherever the level came from, so a changed level
  // is refused even if its id and name still match.
  if (MD5Utils::GetMD5HashFromString(*bytes) != replay.levelHash) {
    error = "level " + std::to_string(replay.levelId) + " has changed since this replay was recorded";
    return std::nullopt;
  }
  return level;
}

std::optional<std::filesystem::path> ReplayFile::PlayableLaneWeights(const ReplayData& replay,
                                                                     const std::filesystem::path& dataDir,
                                                                     const std::filesystem::path& replayFile,
                                                                     std::string& error) {
  // An empty path is a success and means the built-in lane weights; failure is nullopt, so callers
  // must tell the two apart.
  if (replay.pathWeights.empty()) return std::filesystem::path();
  bool outside = false;
  const std::filesystem::path file = NamedFile(replay.pathWeights, DataFolder(dataDir), replayFile, outside);
  if (file.empty()) {
    error = "the lane-weight file " + replay.pathWeights + " of this replay is " +
            (outside ? "neither in the data folder nor beside the replay" : "not on this device");
    return std::nullopt;
  }
  return file;
}
