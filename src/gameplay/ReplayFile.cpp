/*
 * Moves replays between disk and ReplayData and decides whether one can be played here. Read and
 * PlayableLevel report failure as an empty result with a reason in `error`, whereas Write gives
 * only success or failure.
 */
#include "gameplay/ReplayFile.h"

#include <exception>

#include "content/CatalogueLevel.h"
#include "content/MD5Utils.h"
#include "engine/io/FileSystem.h"

std::optional<ReplayData> ReplayFile::Read(const std::filesystem::path& file, std::string& error) {
  const int64_t size = engine::FileSystem::FileSize(file);
  // The negative case must go first: cast to unsigned below, it would pass for an enormous file.
  if (size < 0) {
    error = "no replay file " + file.string();
    return std::nullopt;
  }
  // Looking at the size first avoids loading an oversized file just for FromText to refuse it.
  if (static_cast<uint64_t>(size) > ReplayData::kMaxBytes) {
    error = "the replay file is too large";
    return std::nullopt;
  }
  const std::optional<std::string> text = engine::FileSystem::ReadText(file);
  if (!text) {
    error = "cannot read the replay file " + file.string();
    return std::nullopt;
  }
  return ReplayData::FromText(*text, error);
}

bool ReplayFile::Write(const std::filesystem::path& file, const ReplayData& replay) {
  return engine::FileSystem::WriteAtomic(file, replay.ToText());
}

std::optional<std::filesystem::path> ReplayFile::PlayableLevel(const ReplayData& replay, const std::string& version,
                                                               const std::filesystem::path& dataDir,
                                                               std::string& error) {
  if (replay.version != version) {
    error = "this replay was recorded by version " + replay.version + " and cannot be played by version " + version;
    return std::nullopt;
  }
  std::filesystem::path level = replay.levelFile;
  std::optional<CatalogueLevel> catalogue;
  // A path that is empty or no longer exists falls back to the catalogue; a file that exists but
  // has changed does not, and fails the hash check.
  if (level.empty() || !engine::FileSystem::Exists(level)) {
    catalogue = CatalogueLevel::Find(replay.levelId, dataDir, error);
    if (!catalogue) {
      // The right-hand side is built first, so the reason left by Find is kept at the end.
      error = "the level of this replay is not on this device: " + error;
      return std::nullopt;
    }
    level = catalogue->levelFile;
  }
  std::string hash;
  try {
    hash = MD5Utils::GetMD5HashFromFile(level.string());
  } catch (const std::exception& e) {
    error = std::string("the level of this replay cannot be read: ") + e.what();
    return std::nullopt;
  }
  if (hash != replay.levelHash) {
    error = "level " + std::to_string(replay.levelId) + " has changed since this replay was recorded";
    return std::nullopt;
  }
  return level;
}
