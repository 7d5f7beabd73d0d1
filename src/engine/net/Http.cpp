/*
 * Static shortcuts that fill in an HttpRequest and hand it to the client owned by the current
 * engine's HttpSystem. Get, Post and Download end in Send, so the fields they leave alone keep
 * HttpRequest's defaults. The id that comes back is what Cancel takes. EscapeQueryValue stands
 * apart: it uses no client and works on its text alone.
 */
#include "engine/net/Http.h"

#include "engine/app/Engine.h"
#include "engine/net/HttpSystem.h"

namespace engine {

namespace {
// Looked up on every call, so the engine and its HttpSystem must exist whenever a request is sent
// or cancelled.
HttpClient& Client() { return Engine::Get().System<HttpSystem>().client(); }
}  // namespace

HttpClient::RequestId Http::Send(HttpRequest request, HttpClient::Completion done,
                                 HttpClient::Progress progress) {
  return Client().Send(std::move(request), std::move(done), std::move(progress));
}

HttpClient::RequestId Http::Get(const std::string& url, HttpClient::Completion done,
                                std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.url = url;
  request.totalTimeout = timeout;
  return Send(std::move(request), std::move(done));
}

HttpClient::RequestId Http::Post(const std::string& url,
                                 std::vector<std::pair<std::string, std::string>> form,
                                 HttpClient::Completion done, std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = url;
  request.form = std::move(form);
  request.totalTimeout = timeout;
  return Send(std::move(request), std::move(done));
}

HttpClient::RequestId Http::Download(const std::string& url, const std::string& savePath,
                                     HttpClient::Completion done, HttpClient::Progress progress,
                                     std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.url = url;
  request.saveTo = savePath;
  // Covers the body as well, so a large file may need more than the default 30 seconds; zero turns
  // the limit off.
  request.totalTimeout = timeout;
  return Send(std::move(request), std::move(done), std::move(progress));
}

void Http::Cancel(HttpClient::RequestId id) { Client().Cancel(id); }

std::string Http::EscapeQueryValue(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte above 127 would be negative and index before `digits`. "é" in
    // UTF-8 is C3 A9 and becomes "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 15]);
    }
  }
  return out;
}

}  // namespace engine
