#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "engine/net/HttpBodySink.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace engine {

// One libcurl easy handle set up from an HttpRequest, with the bookkeeping for the time-outs we
// watch ourselves (libcurl's low-speed limit counts whole seconds and cannot tell "no headers yet"
// from "body stalled"). The thread that drives the handle also runs its callbacks.
class CurlTransfer {
 public:
  // `sink` may be null: the body is then kept in the response.
  CurlTransfer(const HttpRequest& request, HttpBodySink* sink);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  CURL* easy() const { return easy_; }
  // Set when the request could not be turned into a transfer (bad URL scheme, ...).
  const std::string& setupError() const { return setupError_; }

  // An error text when one of our time-outs has passed.
  std::optional<std::string> CheckTimeouts(std::chrono::steady_clock::time_point now) const;

  // The response once libcurl reports the transfer done with `code`.
  HttpResponse Finish(CURLcode code);
  // The response of a transfer stopped by us (time-out, cancel) before libcurl finished.
  HttpResponse Abandon(const std::string& error, bool cancelled, bool timedOut);

  int64_t received() const { return received_.load(std::memory_order_relaxed); }
  int64_t expected() const { return expected_.load(std::memory_order_relaxed); }

  static void GlobalInit();

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  void Configure(const HttpRequest& request);
  bool DeliverHead();
  // Stops the transfer as too large with `why`; false, for the callbacks to return.
  bool RefuseTooLarge(const std::string& why);

  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  HttpBodySink* sink_ = nullptr;
  HttpResponse response_;
  std::string setupError_;
  std::string sinkError_;
  bool headDelivered_ = false;
  bool isHead_ = false;
  bool tooLarge_ = false;
  int64_t maxBody_ = 0;
  int64_t headerBytes_ = 0;
  std::chrono::milliseconds responseTimeout_{0};
  std::chrono::milliseconds stallTimeout_{0};
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastActivity_;
  std::atomic<int64_t> received_{0};
  std::atomic<int64_t> expected_{-1};
};

}  // namespace engine
