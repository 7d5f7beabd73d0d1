#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "content/ContentLimits.h"
#include "content/DownloadCallback.h"

class DownloadUnit;

using DonwloadErrorCallBack = DownloadCallback<DownloadUnit&, const std::string&>;
using DonwloadProgressCallBack = DownloadCallback<DownloadUnit&, int64_t, int64_t>;
using DonwloadCompleteCallBack = DownloadCallback<DownloadUnit&>;

// One requested file, filled by the caller. Worker threads read the first six fields, so they
// must not change once the unit is queued; the callbacks are touched on the main thread only.
class DownloadUnit {
 public:
  std::string name;      // label for logs and callbacks
  std::string downUrl;   // source URL
  std::string savePath;  // target file path
  int64_t size = 0;      // expected total bytes; 0: asked from the server
  std::string md5;       // expected lowercase hex MD5; empty: no check
  // The largest file taken when `size` is unknown: a server announcing or sending more is
  // refused at that byte. Callers set the limit of what they fetch.
  int64_t maxSize = ContentLimits::kMaxDownloadBytes;
  // Cancelled, or completion already delivered: no more callbacks.
  std::atomic<bool> isDelete{false};
  DonwloadErrorCallBack errorFun;        // (unit, message)
  DonwloadProgressCallBack progressFun;  // (unit, curSize, allSize)
  DonwloadCompleteCallBack completeFun;  // (unit)
};
