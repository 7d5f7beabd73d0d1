/*
 * Collects a response's header lines as they arrive and reads numbers out of them on demand.
 * AddHeaderLine fills the `headers` list, Header searches it, and ContentLength and ContentRange
 * parse what it finds. Nothing is cached, so an answer reflects the lines received up to that
 * moment.
 */
#include "engine/net/HttpResponse.h"

#include <charconv>
#include <strings.h>

namespace engine {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be one non-negative number: "12" passes, while "12x", "+5" and "-5"
// fail. `out` may already have been overwritten when this returns false, so callers must not use
// it then.
bool ParseInt(std::string_view s, int64_t& out) {
  s = Trim(s);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= 0;
}

}  // namespace

std::optional<HttpContentRange> HttpContentRange::Parse(std::string_view value) {
  value = Trim(value);
  constexpr std::string_view kUnit = "bytes ";
  if (value.size() < kUnit.size() || strncasecmp(value.data(), kUnit.data(), kUnit.size()) != 0)
    return std::nullopt;
  value.remove_prefix(kUnit.size());
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view span = Trim(value.substr(0, slash));
  const std::string_view total = Trim(value.substr(slash + 1));
  HttpContentRange range;
  // "*" leaves the total at -1, which is how an unknown total is told from a bad one.
  if (total != "*" && !ParseInt(total, range.total)) return std::nullopt;
  if (span == "*") {
    if (range.total < 0) return std::nullopt;
    return range;
  }
  const size_t dash = span.find('-');
  // `last` is an inclusive index: "0-499/500" is valid, "0-500/500" is not.
  if (dash == std::string_view::npos || !ParseInt(span.substr(0, dash), range.first) ||
      !ParseInt(span.substr(dash + 1), range.last) || range.last < range.first ||
      (range.total >= 0 && range.last >= range.total)) {
    // Some servers answer a 416 with an impossible span ("bytes 1000-999/1000"): the total is
    // still worth knowing, the span is not.
    if (range.total < 0) return std::nullopt;
    range.first = range.last = -1;
  }
  return range;
}

std::string HttpResponse::ErrorText() const {
  if (!error.empty()) return error;
  if (status >= 200 && status < 300) return {};
  return "HTTP " + std::to_string(status);
}

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
      return value;
  }
  return std::nullopt;
}

void HttpResponse::AddHeaderLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Drops the headers of a redirect or interim answer, so a Content-Length from it cannot be taken
  // for the final one's.
  if (line.size() >= 5 && strncasecmp(line.data(), "HTTP/", 5) == 0) {
    headers.clear();
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

int64_t HttpResponse::ContentLength() const {
  const auto value = Header("Content-Length");
  int64_t length = -1;
  // Returns a literal -1 because a failed parse may have changed `length`.
  if (!value || !ParseInt(*value, length)) return -1;
  return length;
}

std::optional<HttpContentRange> HttpResponse::ContentRange() const {
  const auto value = Header("Content-Range");
  if (!value) return std::nullopt;
  return HttpContentRange::Parse(*value);
}

}  // namespace engine
