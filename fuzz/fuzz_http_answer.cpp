// The head of an HTTP answer as the client takes it in, line by line: the headers kept, the
// length and the byte range read from them, and the version a partial file is resumed against.
// Whatever arrives, the numbers read are ones a download can trust.
#include <string_view>

#include "FuzzEngine.h"
#include "engine/net/HttpFileDownload.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace {
void Check(bool holds) {
  if (!holds) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The client stops taking header lines past this many bytes.
  if (size > static_cast<size_t>(engine::HttpRequest::kMaxHeaderBytes)) return 0;
  const std::string text = FuzzText(data, size);
  engine::HttpResponse head;
  size_t lines = 0;
  bool statusLast = false;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t stop = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, stop - at);
    head.AddHeaderLine(line);
    statusLast = line.size() >= 5 && (line.substr(0, 5) == "HTTP/" || line.substr(0, 5) == "http/");
    ++lines;
    at = stop;
  }
  Check(head.headers.size() <= lines);
  if (statusLast) Check(head.headers.empty());
  for (const auto& [name, value] : head.headers) {
    Check(name.find(':') == std::string::npos);
    Check(value.empty() || (value.front() != ' ' && value.front() != '\t'));
    Check(value.empty() || (value.back() != '\r' && value.back() != '\n'));
  }
  const int64_t length = head.ContentLength();
  Check(length >= -1);
  if (length >= 0) Check(head.Header("content-length").has_value());
  if (const auto range = head.ContentRange()) {
    Check(range->total >= -1);
    Check((range->first == -1) == (range->last == -1));
    if (range->first >= 0) {
      Check(range->first <= range->last);
      if (range->total >= 0) Check(range->last < range->total);
    } else {
      Check(range->total >= 0);  // "bytes */N" says at least the total
    }
  }
  const std::string validator = engine::HttpFileDownload::ValidatorOf(head);
  if (!validator.empty()) {
    Check(validator.rfind("W/", 0) != 0 || head.Header("Last-Modified") == validator);
    Check(validator == head.Header("ETag") || validator == head.Header("Last-Modified"));
  }
  return 0;
}
