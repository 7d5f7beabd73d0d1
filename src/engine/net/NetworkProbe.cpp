/*
 * Tests whether a server can be reached with a single connect-only curl transfer; a foreign
 * scheme, a failed look-up and a time-out all come back as plain false.
 */
#include "engine/net/NetworkProbe.h"

#include <strings.h>

#include <curl/curl.h>

#include "engine/net/CurlTransfer.h"

namespace engine {

bool NetworkProbe::CanConnect(const std::string& url, std::chrono::milliseconds timeout) {
  if (strncasecmp(url.c_str(), "http://", 7) != 0 && strncasecmp(url.c_str(), "https://", 8) != 0)
    return false;
  CurlTransfer::GlobalInit();
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  // Curl reads 0 as no limit of its own for the whole transfer, so zero and negative time-outs
  // become 1 ms.
  const long limit = static_cast<long>(timeout.count() > 0 ? timeout.count() : 1);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Resolve and connect, then stop: the threaded resolver keeps the look-up within the limit.
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limit);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limit);
  const CURLcode code = curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  return code == CURLE_OK;
}

}  // namespace engine
