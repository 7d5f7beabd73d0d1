#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/HttpClient.h"

namespace engine {

// Short calls on the current engine's HTTP client; callbacks arrive in a later frame.
class Http {
 public:
  static HttpClient::RequestId Send(HttpRequest request, HttpClient::Completion done,
                                    HttpClient::Progress progress = {});
  static HttpClient::RequestId Get(const std::string& url, HttpClient::Completion done,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
  static HttpClient::RequestId Post(const std::string& url,
                                    std::vector<std::pair<std::string, std::string>> form,
                                    HttpClient::Completion done,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Fetches `url` into `savePath` (which appears only once complete), reporting progress.
  static HttpClient::RequestId Download(const std::string& url, const std::string& savePath,
                                        HttpClient::Completion done, HttpClient::Progress progress,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(30));
  static void Cancel(HttpClient::RequestId id);
  // Percent-encodes `text` for a URL's query value (RFC 3986: unreserved characters stay).
  static std::string EscapeQueryValue(std::string_view text);
};

}  // namespace engine
