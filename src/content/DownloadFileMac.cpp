#include "content/DownloadFileMac.h"

#include <exception>

#include "content/ContentLimits.h"
#include "content/MD5Utils.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/net/HttpFileDownload.h"
#include "engine/net/HttpTransfer.h"

namespace {
constexpr const char* kTag = "Download";
}

DownloadFileMac::DownloadFileMac(std::shared_ptr<DownloadUnit> u, Timeouts timeouts)
    : unit(std::move(u)), timeouts_(timeouts) {}

void DownloadFileMac::Run() {
  ++_tryCount;
  _error.clear();
  try {
    if (CompleteExistingTarget()) return;
    _state = DownloadMacState::ResetSize;
    if (!ResetSize()) return;
    _state = DownloadMacState::Download;
    if (!DownloadPart()) return;
    _state = DownloadMacState::Md5;
    if (!CheckPart()) {
      // The partial file was thrown away: one more full download and check.
      _state = DownloadMacState::Download;
      if (!DownloadPart()) return;
      _state = DownloadMacState::Md5;
      if (!CheckPart()) {
        _state = DownloadMacState::Error;
        return;
      }
    }
    if (!PublishPart()) return;
    _state = DownloadMacState::Complete;
    ReportRecovery();
  } catch (const std::exception& e) {
    Fail("下载出错：", std::string("Download Error ") + e.what());
  }
}

// A file already at the target path counts as done, without traffic, if it passes the check.
bool DownloadFileMac::CompleteExistingTarget() {
  const std::string& path = unit->savePath;
  if (!engine::FileSystem::Exists(path)) return false;
  if (engine::FileSystem::IsDirectory(path)) {
    Fail("临时文件操作出错：", "Download Error the target path is a folder: " + path);
    return true;  // the attempt ends here, as an error
  }
  if (!unit->md5.empty()) {
    const std::string actual = MD5Utils::GetMD5HashFromFile(path);
    if (actual != unit->md5) {
      engine::Log::Warnf(kTag, "文件MD5校验出错：{} expected {} got {}", path, unit->md5, actual);
      engine::FileSystem::Remove(path);
      return false;
    }
  }
  const int64_t size = engine::FileSystem::FileSize(path);
  _allSize = size;
  _curSize = size;
  _state = DownloadMacState::Complete;
  return true;
}

bool DownloadFileMac::ResetSize() {
  announcedSize_ = -1;
  if (unit->size > 0) {
    announcedSize_ = unit->size;
  } else {
    engine::HttpRequest request;
    request.method = engine::HttpMethod::Head;
    request.url = unit->downUrl;
    request.connectTimeout = timeouts_.request;
    request.responseTimeout = timeouts_.request;
    request.stallTimeout = timeouts_.readWrite;
    const engine::HttpResponse response = engine::HttpTransfer::Perform(request, nullptr, &unit->isDelete);
    if (response.cancelled) return Cancelled();
    // Servers that refuse HEAD still serve the file; its GET answer will tell the length.
    const bool headRefused = response.error.empty() && (response.status == 405 || response.status == 501);
    if (!response.ok() && !headRefused) {
      Fail("获取文件长度出错：", "Request File Length Error " + response.ErrorText());
      return false;
    }
    // A HEAD that says 0 is not trusted (some servers answer HEAD without a body length).
    if (response.ok() && response.ContentLength() > 0) announcedSize_ = response.ContentLength();
    if (announcedSize_ > Limit()) {
      Fail("获取文件长度出错：", "Download Error " + unit->name + " is " + std::to_string(announcedSize_) +
                                    " bytes, over the limit of " + std::to_string(Limit()));
      announcedSize_ = -1;
      return false;
    }
  }
  _curSize = 0;
  _allSize = announcedSize_ > 0 ? announcedSize_ : 0;
  return true;
}

bool DownloadFileMac::DownloadPart() {
  engine::HttpRequest request;
  request.url = unit->downUrl;
  request.connectTimeout = timeouts_.request;
  request.responseTimeout = timeouts_.request;
  request.stallTimeout = timeouts_.readWrite;
  request.maxBodyBytes = Limit();
  const std::string part = PartPath(unit->savePath);
  // Only a size the caller vouched for is binding; the GET answer's own length is checked inside.
  const int64_t binding = unit->size > 0 ? unit->size : -1;
  const auto result = engine::HttpFileDownload::Resume(
      request, part, binding,
      [this](int64_t written, int64_t total) {
        _curSize = written;
        if (total > 0) _allSize = total;
      },
      &unit->isDelete);
  if (!result.complete) {
    if (result.cancelled) return Cancelled();
    if (result.fileError) {
      Fail("临时文件操作出错：", "Download Error " + result.error);
    } else {
      Fail("下载出错：", "Download Error " + result.error);
    }
    return false;
  }
  if (!result.lengthAnnounced && announcedSize_ > 0 && result.fileSize != announcedSize_) {
    // No length in the GET answer: the size request's length is the only check left.
    if (result.fileSize > announcedSize_) engine::FileSystem::Remove(part);
    Fail("下载出错：", "Download Error body ended at " + std::to_string(result.fileSize) + " of " +
                          std::to_string(announcedSize_) + " bytes");
    return false;
  }
  _curSize = result.fileSize;
  _allSize = result.fileSize;
  return true;
}

bool DownloadFileMac::CheckPart() {
  if (unit->md5.empty()) return true;
  const std::string part = PartPath(unit->savePath);
  const std::string actual = MD5Utils::GetMD5HashFromFile(part);
  if (actual == unit->md5) return true;
  engine::FileSystem::Remove(part);
  const std::string detail = unit->savePath + " expected " + unit->md5 + " got " + actual;
  _error = "Check MD5 Error " + detail;
  Report("文件MD5校验出错：", _error);
  return false;
}

bool DownloadFileMac::PublishPart() {
  // rename() replaces any file at the target in one step: no reader sees a half file.
  if (engine::FileSystem::Rename(PartPath(unit->savePath), unit->savePath)) return true;
  Fail("临时文件操作出错：", "Download Error cannot move into " + unit->savePath);
  return false;
}

int64_t DownloadFileMac::Limit() const {
  if (unit->size > 0) return unit->size;
  return unit->maxSize > 0 ? unit->maxSize : ContentLimits::kMaxDownloadBytes;
}

// A cancelled unit ends quietly: nobody waits for its error, and at exit the log may be gone.
bool DownloadFileMac::Cancelled() {
  _error = "cancelled";
  _state = DownloadMacState::Error;
  return false;
}

void DownloadFileMac::Fail(const std::string& logLine, const std::string& error) {
  Report(logLine, error);
  _error = error;
  _state = DownloadMacState::Error;
}

void DownloadFileMac::Report(const std::string& logLine, const std::string& error) {
  ++failedAttempts_;
  if (error == reported_) return;
  reported_ = error;
  engine::Log::Warnf(kTag, "{}{} ({}; attempt {}, logged again only when it changes)", logLine, error,
                     unit->downUrl, _tryCount);
}

void DownloadFileMac::ReportRecovery() {
  if (reported_.empty()) return;
  engine::Log::Infof(kTag, "{} arrived after {} failed attempts", unit->name, failedAttempts_);
  reported_.clear();
  failedAttempts_ = 0;
}
