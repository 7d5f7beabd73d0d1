/*
 * Keeps a song list file current by fetching a new copy next to it and renaming that over the old
 * one. Decide says whether a fetch is needed, Queue starts it, and PromotePending does the swap,
 * either from the download's completion or called directly for a copy left behind. The queued
 * units and the arrival counts are shared by the whole process and used without a lock, so calls
 * belong on the main thread.
 */
#include "content/SongListRefresh.h"

#include <exception>
#include <map>
#include <vector>

#include "content/ContentLimits.h"
#include "content/DownloadMgr.h"
#include "content/DownloadUnit.h"
#include "content/MD5Utils.h"
#include "content/VersionData.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "Content";

// Main thread only, like the download manager's callbacks.
std::vector<std::weak_ptr<DownloadUnit>>& Queued() {
  // Weak pointers, so that this list does not keep a unit alive after its owners let go.
  static std::vector<std::weak_ptr<DownloadUnit>> units;
  return units;
}

std::map<std::string, int>& ArrivalCounts() {
  static std::map<std::string, int> counts;
  return counts;
}

// Turns a failed hash into a log line and an empty string, so that the exception does not leave
// Decide.
std::string FileFingerprint(const std::string& path) {
  try {
    return MD5Utils::GetMD5HashFromFile(path);
  } catch (const std::exception& e) {
    engine::Log::Warnf(kTag, "{}", e.what());
    return {};
  }
}
}  // namespace

SongListRefresh::Decision SongListRefresh::Decide(const std::string& path,
                                                  const std::optional<std::string>& md5) {
  const bool present = engine::FileSystem::Exists(path);
  if (!VersionData::IsFingerprint(md5)) return present ? Decision::Keep : Decision::Fetch;
  if (present && FileFingerprint(path) == *md5) return Decision::Keep;
  return Decision::Fetch;
}

std::shared_ptr<DownloadUnit> SongListRefresh::Queue(DownloadMgr& downloads, const std::string& name,
                                                     const std::string& url, const std::string& path,
                                                     const std::optional<std::string>& md5) {
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = name;
  unit->downUrl = url;
  unit->savePath = PendingPath(path);
  unit->maxSize = ContentLimits::kMaxSongListBytes;
  if (VersionData::IsFingerprint(md5)) unit->md5 = *md5;
  downloads.DownloadAsync(unit);
  // The path is captured by value because the completion runs after this call has returned.
  unit->completeFun += [path](DownloadUnit&) { PromotePending(path); };
  Queued().push_back(unit);
  return unit;
}

bool SongListRefresh::PromotePending(const std::string& path) {
  const std::string pending = PendingPath(path);
  if (!engine::FileSystem::Exists(pending)) return false;
  // Nothing here removes the pending copy on failure, so a later call can try again; no arrival is
  // counted.
  if (!engine::FileSystem::Rename(pending, path)) {
    engine::Log::Warnf(kTag, "could not move {} into place", pending);
    return false;
  }
  engine::Log::Infof(kTag, "{} updated", path);
  ++ArrivalCounts()[path];
  return true;
}

int SongListRefresh::InFlight() {
  // A unit is done once its completion was delivered or it was cancelled (both mark it deleted),
  // or once nobody holds it any more (a manager cleared).
  auto& units = Queued();
  // Counting also prunes: ended units are dropped from the list here and nowhere else.
  std::erase_if(units, [](const std::weak_ptr<DownloadUnit>& u) {
    const auto unit = u.lock();
    return !unit || unit->isDelete.load();
  });
  return static_cast<int>(units.size());
}

int SongListRefresh::Arrivals(const std::string& path) {
  const auto& counts = ArrivalCounts();
  const auto it = counts.find(path);
  return it == counts.end() ? 0 : it->second;
}
