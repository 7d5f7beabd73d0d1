#include "content/SongListRefresh.h"

#include <exception>

#include "content/ContentLimits.h"
#include "content/DownloadMgr.h"
#include "content/DownloadUnit.h"
#include "content/MD5Utils.h"
#include "content/VersionData.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "Content";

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
  unit->completeFun += [path](DownloadUnit&) { PromotePending(path); };
  return unit;
}

bool SongListRefresh::PromotePending(const std::string& path) {
  const std::string pending = PendingPath(path);
  if (!engine::FileSystem::Exists(pending)) return false;
  if (!engine::FileSystem::Rename(pending, path)) {
    engine::Log::Warnf(kTag, "could not move {} into place", pending);
    return false;
  }
  engine::Log::Infof(kTag, "{} updated", path);
  return true;
}
