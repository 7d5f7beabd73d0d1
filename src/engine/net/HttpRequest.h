#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class HttpMethod { Get, Head, Post };

// The bytes from `first` to `last` (inclusive); no `last` means to the end.
struct HttpByteRange {
  int64_t first = 0;
  std::optional<int64_t> last;
};

// One HTTP request. Time-outs of zero are off.
struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // POST: form fields, sent URL-encoded; when empty, `body` is sent as is with `contentType`.
  std::vector<std::pair<std::string, std::string>> form;
  std::string body;
  std::string contentType = "application/octet-stream";
  std::optional<HttpByteRange> range;

  std::chrono::milliseconds connectTimeout{5000};
  // From the start of the request until the response's headers have arrived.
  std::chrono::milliseconds responseTimeout{0};
  // The longest silence while the body arrives; catches a server that stalls mid-body.
  std::chrono::milliseconds stallTimeout{0};
  // The whole exchange, body included.
  std::chrono::milliseconds totalTimeout{0};

  // The most body bytes read; an answer that announces or sends more is cut off there and fails
  // with `tooLarge`. Every caller sets what its answer can need; 0 reads without a limit.
  int64_t maxBodyBytes = kDefaultMaxBodyBytes;
  // A caller that forgets still gets a bound: far above any list or answer, below harm.
  static constexpr int64_t kDefaultMaxBodyBytes = 64ll << 20;
  // Status line and headers together; a server that sends more is not speaking to us.
  static constexpr int64_t kMaxHeaderBytes = 256 << 10;

  // For the asynchronous client: write the body to this file instead of memory. It lands in
  // `saveTo` + ".download" and is renamed into place only after a complete 2xx answer.
  std::filesystem::path saveTo;
};

}  // namespace engine
