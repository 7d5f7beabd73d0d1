#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace engine {

struct HttpFileDownloadResult {
  bool complete = false;   // the partial file now holds the whole body
  int64_t fileSize = 0;    // length of the partial file afterwards
  int64_t totalSize = -1;  // the body's length, when the server told or `expectedSize` did
  bool lengthAnnounced = false;  // the server's answer carried the total length
  int status = 0;
  bool cancelled = false;
  bool fileError = false;  // the failure was the partial file's, not the network's
  bool tooLarge = false;   // the file is longer than the request's limit; the partial file is cut
  std::string error;       // empty when complete
};

// Fetches a URL into a partial file, resuming from the file's length with a byte range.
// What servers do is taken as it comes: a 200 to a range request restarts the file from zero, a
// 416 means the file already holds everything (when its length is the total) or is stale (then
// it is cut to zero for the next attempt), a body longer than announced is refused. The version
// of the file on the server (its strong ETag or Last-Modified) is kept beside the partial file
// (TagPath) and sent as If-Range when resuming, so that bytes of an older version are never joined
// to a newer one. The file is flushed to the disk before `complete` is reported; moving it into
// place is the caller's step.
class HttpFileDownload {
 public:
  // (bytes in the partial file, total or -1), on the calling thread.
  using Progress = std::function<void(int64_t written, int64_t total)>;

  // `expectedSize` < 0 when unknown. `request` gives the URL and time-outs; its range is set here.
  // Its `maxBodyBytes` bounds the whole file (what the partial file holds included).
  static HttpFileDownloadResult Resume(HttpRequest request, const std::filesystem::path& partPath,
                                       int64_t expectedSize, const Progress& progress,
                                       const std::atomic<bool>* cancel);

  // Where the version of a partial file's bytes is kept: `partPath` + ".tag".
  static std::filesystem::path TagPath(const std::filesystem::path& partPath);
  // The answer's strong ETag, else its Last-Modified, else empty.
  static std::string ValidatorOf(const HttpResponse& head);
};

}  // namespace engine
