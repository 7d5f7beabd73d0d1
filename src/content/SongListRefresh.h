#pragma once
#include <memory>
#include <optional>
#include <string>

class DownloadMgr;
class DownloadUnit;

// Refreshes a downloaded song list without ever leaving the player without the copy in use: the
// new copy is fetched beside it and replaces it only once whole (and matching its published
// fingerprint, when one is known). Deleting first would cost an offline player every downloaded
// song that the built-in list does not hold.
class SongListRefresh {
 public:
  enum class Decision { Keep, Fetch };

  // Where the new copy is fetched to.
  static std::string PendingPath(const std::string& path) { return path + ".new"; }

  // Keep when the file in use matches `md5`, or when there is a file in use and no fingerprint
  // to tell whether it is current (a failed or malformed version file): an unchecked copy might
  // be anything, such as a captive portal's page.
  static Decision Decide(const std::string& path, const std::optional<std::string>& md5);

  // Queues the fetch into PendingPath; the completion, on the main thread inside
  // DownloadMgr::Update, moves the new copy over the one in use. Needs no object to outlive it.
  static std::shared_ptr<DownloadUnit> Queue(DownloadMgr& downloads, const std::string& name,
                                             const std::string& url, const std::string& path,
                                             const std::optional<std::string>& md5);

  // A whole copy left beside the one in use (by a run that ended before its completion was
  // delivered) takes its place. The download manager renames into PendingPath only whole and
  // checked, so whatever is there is good.
  static bool PromotePending(const std::string& path);

  // Fetches queued and not yet ended: their completions come only through DownloadMgr::Update,
  // which someone must keep calling after the start-up scene has gone.
  static int InFlight();
  // How often in this process a fetched copy took the place of the file at `path`: a reader
  // that remembers the count it read knows when a newer copy is there.
  static int Arrivals(const std::string& path);
};
