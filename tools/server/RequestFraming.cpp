/*
 * Finds the end of the first request in a buffer from the blank line after its headers and its
 * Content-Length. Nothing is kept between calls: while the answer is kIncomplete the caller asks
 * again with more bytes, and the scan starts over. Headers that leave the body's length in doubt
 * are refused with a status instead of interpreted.
 */
#include "RequestFraming.h"

#include <algorithm>
#include <cctype>

namespace game_server {

namespace {

RequestFraming::Frame Refuse(int status, std::string message) {
  RequestFraming::Frame frame;
  frame.kind = RequestFraming::Kind::kRefused;
  frame.status = status;
  frame.message = std::move(message);
  return frame;
}

// The casts matter: std::tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

RequestFraming::Frame RequestFraming::Find(std::string_view received, size_t maxHeadBytes, size_t maxBodyBytes) {
  // The four extra bytes leave room for the blank line itself. With maxHeadBytes 8, a terminator
  // at offset 8 is still found within 12 bytes; 12 bytes without one are refused, and fewer mean
  // wait.
  const size_t headEnd = received.substr(0, maxHeadBytes + 4).find("\r\n\r\n");
  if (headEnd == std::string_view::npos) {
    if (received.size() >= maxHeadBytes + 4) return Refuse(431, "request head too large");
    return {};
  }
  // Keeps the last header's line end, so each find below succeeds. No line can be empty, since
  // that would have been an earlier blank line; line.front() relies on this.
  const std::string_view head = received.substr(0, headEnd + 2);
  size_t lengths = 0;
  size_t bodyLength = 0;
  bool chunked = false;
  bool expectsContinue = false;
  // Line by line after the request line.
  for (size_t at = head.find("\r\n") + 2; at < head.size();) {
    const size_t end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    if (line.front() == ' ' || line.front() == '\t') return Refuse(400, "folded header line");
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Refuse(400, "malformed header line");
    const std::string_view name = line.substr(0, colon);
    if (name.back() == ' ' || name.back() == '\t') return Refuse(400, "space before a header's colon");
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameName(name, "Content-Length")) {
      // A repeat is refused even when both values agree.
      if (++lengths > 1) return Refuse(400, "more than one Content-Length");
      // Signs, inner spaces and hex fail the digit test. Eighteen digits stay below 2^63, so
      // stoull cannot overflow.
      if (value.empty() || value.size() > 18 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Refuse(400, "bad Content-Length");
      bodyLength = std::stoull(std::string(value));
    } else if (SameName(name, "Transfer-Encoding")) {
      chunked = true;
    } else if (SameName(name, "Expect")) {
      expectsContinue = SameName(value, "100-continue");
    }
  }
  if (chunked && lengths > 0) return Refuse(400, "both Content-Length and Transfer-Encoding");
  if (chunked) return Refuse(411, "a body needs a Content-Length");
  // Decided from the head alone, before the body has arrived.
  if (bodyLength > maxBodyBytes) return Refuse(413, "request body too large");
  Frame frame;
  frame.headComplete = true;
  frame.expectsContinue = expectsContinue && bodyLength > 0;
  // With the blank line at offset 40 and a body of 5, the request is 49 bytes; of 60 received, the
  // last 11 are not part of it.
  const size_t whole = headEnd + 4 + bodyLength;
  if (received.size() < whole) return frame;
  frame.kind = Kind::kComplete;
  frame.length = whole;
  return frame;
}

}  // namespace game_server
