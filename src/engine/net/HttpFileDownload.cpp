#include "engine/net/HttpFileDownload.h"

#include "engine/io/BinaryFile.h"
#include "engine/io/FileSystem.h"
#include "engine/net/HttpBodySink.h"
#include "engine/net/HttpTransfer.h"

namespace engine {

namespace {

// Appends the body to the partial file, checking what the answer's headers promise.
class PartFileSink : public HttpBodySink {
 public:
  PartFileSink(BinaryFile& file, std::filesystem::path tagPath, int64_t offset, int64_t expectedSize,
               int64_t limit, const HttpFileDownload::Progress& progress, const std::atomic<bool>* cancel)
      : file_(file), tagPath_(std::move(tagPath)), offset_(offset), written_(offset),
        total_(expectedSize), limit_(limit), progress_(progress), cancel_(cancel) {}

  bool OnResponseHead(const HttpResponse& head) override {
    status_ = head.status;
    if (head.status == 206) {
      const auto range = head.ContentRange();
      if (!range || range->first != offset_) {
        // Not the bytes we asked for: what we hold cannot be joined with it.
        return Restart("unexpected Content-Range");
      }
      return AdoptTotal(range->total);
    }
    if (head.status >= 200 && head.status < 300) {
      // The whole body: the server ignored the range, or the file changed (If-Range).
      if (offset_ > 0 && !Truncate()) return false;
      RememberValidator(head);
      return AdoptTotal(head.ContentLength());
    }
    // An error answer or a 416: its body is not file data; the status is judged at the end.
    discard_ = true;
    return true;
  }

  bool OnBody(const char* data, size_t length) override {
    if (discard_) return true;
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) return false;
    if (limit_ > 0 && written_ + static_cast<int64_t>(length) > limit_) {
      tooLarge_ = true;
      return Restart("file longer than the limit of " + std::to_string(limit_) + " bytes");
    }
    if (total_ >= 0 && written_ + static_cast<int64_t>(length) > total_) {
      error_ = "more bytes than the announced " + std::to_string(total_);
      return Restart(error_);
    }
    if (!file_.Append(data, length)) {
      error_ = file_.error();
      fileError_ = true;
      return false;
    }
    written_ += static_cast<int64_t>(length);
    if (progress_) progress_(written_, total_);
    return true;
  }

  int status() const { return status_; }
  int64_t total() const { return total_; }
  bool announced() const { return announced_; }
  const std::string& error() const { return error_; }
  bool fileError() const { return fileError_; }
  bool tooLarge() const { return tooLarge_; }

 private:
  bool AdoptTotal(int64_t total) {
    if (limit_ > 0 && total > limit_) {
      tooLarge_ = true;
      return Restart("file of " + std::to_string(total) + " bytes is over the limit of " + std::to_string(limit_));
    }
    if (total >= 0 && total_ >= 0 && total != total_) {
      // The file changed on the server since its size was learnt.
      return Restart("size changed from " + std::to_string(total_) + " to " + std::to_string(total));
    }
    if (total >= 0) {
      total_ = total;
      announced_ = true;
    }
    return true;
  }
  bool Restart(const std::string& why) {
    error_ = why;
    Truncate();
    return false;
  }
  // The version of the file these bytes belong to, for the If-Range of a later resume.
  void RememberValidator(const HttpResponse& head) {
    FileSystem::Remove(tagPath_);
    const std::string validator = HttpFileDownload::ValidatorOf(head);
    if (validator.empty()) return;
    // No fsync: a tag lost or torn by a crash only makes the resume fetch the whole file again.
    BinaryFile tag = BinaryFile::OpenAppend(tagPath_);
    if (!tag.Append(validator.data(), validator.size())) FileSystem::Remove(tagPath_);
  }
  bool Truncate() {
    FileSystem::Remove(tagPath_);
    offset_ = written_ = 0;
    if (!file_.Truncate(0)) {
      error_ = file_.error();
      fileError_ = true;
      return false;
    }
    return true;
  }

  BinaryFile& file_;
  std::filesystem::path tagPath_;
  int64_t offset_;
  int64_t written_;
  int64_t total_;
  int64_t limit_;
  const HttpFileDownload::Progress& progress_;
  const std::atomic<bool>* cancel_;
  int status_ = 0;
  bool discard_ = false;
  bool announced_ = false;
  std::string error_;
  bool fileError_ = false;
  bool tooLarge_ = false;
};

HttpFileDownloadResult FileFailure(const std::string& error) {
  HttpFileDownloadResult result;
  result.fileError = true;
  result.error = error;
  return result;
}

}  // namespace

HttpFileDownloadResult HttpFileDownload::Resume(HttpRequest request,
                                                const std::filesystem::path& partPath,
                                                int64_t expectedSize, const Progress& progress,
                                                const std::atomic<bool>* cancel) {
  if (partPath.has_parent_path() && !FileSystem::CreateDirectories(partPath.parent_path()))
    return FileFailure("cannot create folder " + partPath.parent_path().string());
  BinaryFile file = BinaryFile::OpenAppend(partPath);
  if (!file.isOpen()) return FileFailure(file.error());
  int64_t offset = file.Size();
  if (offset < 0) return FileFailure("cannot read the length of " + partPath.string());
  const int64_t limit = request.maxBodyBytes;
  if (limit > 0 && expectedSize > limit) {
    HttpFileDownloadResult refused;
    refused.tooLarge = true;
    refused.error = "file of " + std::to_string(expectedSize) + " bytes is over the limit of " + std::to_string(limit);
    return refused;
  }
  if (expectedSize >= 0 && offset > expectedSize) {
    if (!file.Truncate(0)) return FileFailure(file.error());
    FileSystem::Remove(TagPath(partPath));
    offset = 0;
  }

  HttpFileDownloadResult result;
  result.totalSize = expectedSize;
  if (expectedSize >= 0 && offset == expectedSize) {
    result.complete = file.Sync();
    result.fileSize = offset;
    result.lengthAnnounced = true;
    if (!result.complete) return FileFailure(file.error());
    FileSystem::Remove(TagPath(partPath));
    return result;
  }

  request.method = HttpMethod::Get;
  request.range.reset();
  const std::filesystem::path tagPath = TagPath(partPath);
  if (offset > 0) {
    request.range = HttpByteRange{offset, std::nullopt};
    // Only if the file is still the one we hold the start of; else the server sends it whole.
    if (const auto validator = FileSystem::ReadText(tagPath); validator && !validator->empty())
      request.headers.emplace_back("If-Range", *validator);
  }
  if (progress) progress(offset, expectedSize);

  PartFileSink sink(file, tagPath, offset, expectedSize, limit, progress, cancel);
  const HttpResponse response = HttpTransfer::Perform(request, &sink, cancel);
  result.status = response.status;
  result.tooLarge = sink.tooLarge() || response.tooLarge;
  if (result.tooLarge) {
    // Nothing of a file over the limit is worth resuming.
    file.Truncate(0);
    FileSystem::Remove(tagPath);
    result.fileSize = 0;
    result.error = sink.error().empty() ? response.ErrorText() : sink.error();
    return result;
  }
  result.cancelled = response.cancelled || (cancel && cancel->load());
  result.totalSize = sink.total();
  result.lengthAnnounced = sink.announced();
  result.fileSize = file.Size();

  if (response.status == 416 && offset > 0 && response.error.empty()) {
    const auto range = response.ContentRange();
    if (range && range->total == offset && (expectedSize < 0 || expectedSize == offset)) {
      result.totalSize = offset;
      result.lengthAnnounced = true;
      result.complete = file.Sync();
      if (!result.complete) result.error = file.error();
      if (result.complete) FileSystem::Remove(tagPath);
      return result;
    }
    // What we hold does not fit the file on the server any more; start over next time.
    file.Truncate(0);
    FileSystem::Remove(tagPath);
    result.fileSize = 0;
    result.error = "HTTP 416, partial file discarded";
    return result;
  }
  if (!sink.error().empty()) {
    result.error = sink.error();
    result.fileError = sink.fileError();
    return result;
  }
  if (!response.ok()) {
    result.error = response.ErrorText();
    return result;
  }
  if (result.totalSize >= 0 && result.fileSize != result.totalSize) {
    result.error = "body ended at " + std::to_string(result.fileSize) + " of " +
                   std::to_string(result.totalSize) + " bytes";
    return result;
  }
  // With no length announced, a cleanly ended body is the whole file.
  if (!file.Sync()) {
    result.error = file.error();
    result.fileError = true;
    return result;
  }
  result.totalSize = result.fileSize;
  result.complete = true;
  FileSystem::Remove(tagPath);
  return result;
}

std::filesystem::path HttpFileDownload::TagPath(const std::filesystem::path& partPath) {
  return partPath.string() + ".tag";
}

std::string HttpFileDownload::ValidatorOf(const HttpResponse& head) {
  // A weak ETag may not be used with If-Range; the modification date is the fallback.
  if (const auto etag = head.Header("ETag"); etag && !etag->empty() && etag->rfind("W/", 0) != 0)
    return *etag;
  if (const auto modified = head.Header("Last-Modified"); modified && !modified->empty()) return *modified;
  return {};
}

}  // namespace engine
