#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// "Content-Range: bytes first-last/total"; `first` and `last` are -1 for "bytes */total" (a 416
// answer) or an impossible span, `total` is -1 for an unknown total ("/*").
struct HttpContentRange {
  int64_t first = -1;
  int64_t last = -1;
  int64_t total = -1;
  static std::optional<HttpContentRange> Parse(std::string_view value);
};

struct HttpResponse {
  int status = 0;  // 0 when no HTTP answer arrived
  // Transport failure (refused, reset, time-out, cancelled); empty when the exchange completed.
  std::string error;
  bool cancelled = false;
  bool timedOut = false;
  // The answer was longer than the request's limit (body or headers); reading stopped there.
  bool tooLarge = false;
  std::vector<std::pair<std::string, std::string>> headers;  // of the last response (after redirects)
  std::string body;

  // Completed with a 2xx status.
  bool ok() const { return error.empty() && status >= 200 && status < 300; }
  // The transport error, or "HTTP <status>" for a non-2xx answer; empty when ok().
  std::string ErrorText() const;
  // First header of that name (case-insensitive), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
  int64_t ContentLength() const;  // -1 when absent or unreadable
  // One raw header line as it arrives (line end included): a status line begins a new answer
  // (after a redirect or a "100 Continue") and forgets the headers so far; "Name: value" is kept;
  // anything else is ignored.
  void AddHeaderLine(std::string_view line);
  std::optional<HttpContentRange> ContentRange() const;
};

}  // namespace engine
