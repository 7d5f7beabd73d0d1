/*
 * Carries one HTTP request on one curl easy handle, from its options to the finished response.
 * While curl runs, OnHeader collects header lines and OnWrite passes body bytes to the sink, or to
 * response_.body when there is none. DeliverHead stands before the body: its work is done once, at
 * the first body bytes or, for an answer without a body, in Finish. A callback refuses an answer
 * by returning 0 and leaving the reason in sinkError_, which Finish prefers to curl's own text.
 * Finish and Abandon both move response_ out, so a transfer ends with one of them, once.
 */
#include "engine/net/CurlTransfer.h"

#include <mutex>
#include <strings.h>

namespace engine {

namespace {

// The pairs {"q", "a b"} and {"n", "1"} give "q=a%20b&n=1". Each pair adds at least '=', so
// testing `out` for emptiness places the '&' correctly even after an empty key and value. A failed
// escape returns null and counts as empty text.
std::string FormEncode(CURL* easy, const std::vector<std::pair<std::string, std::string>>& form) {
  std::string out;
  for (const auto& [key, value] : form) {
    char* k = curl_easy_escape(easy, key.data(), static_cast<int>(key.size()));
    char* v = curl_easy_escape(easy, value.data(), static_cast<int>(value.size()));
    if (!out.empty()) out += '&';
    out += k ? k : "";
    out += '=';
    out += v ? v : "";
    curl_free(k);
    curl_free(v);
  }
  return out;
}

bool HasHttpScheme(const std::string& url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

}  // namespace

void CurlTransfer::GlobalInit() {
  static std::once_flag once;
  // Threads that arrive together wait here until the one initialization is done.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A failed setup does not throw: it fills setupError_ and returns before Configure. The response
// timeout counts from this construction, not from the moment curl starts the transfer.
CurlTransfer::CurlTransfer(const HttpRequest& request, HttpBodySink* sink)
    : sink_(sink),
      responseTimeout_(request.responseTimeout),
      stallTimeout_(request.stallTimeout),
      isHead_(request.method == HttpMethod::Head),
      maxBody_(request.maxBodyBytes),
      start_(std::chrono::steady_clock::now()),
      lastActivity_(start_) {
  GlobalInit();
  if (!HasHttpScheme(request.url)) {
    setupError_ = "unsupported URL: " + request.url;
    return;
  }
  easy_ = curl_easy_init();
  if (!easy_) {
    setupError_ = "curl_easy_init failed";
    return;
  }
  Configure(request);
}

CurlTransfer::~CurlTransfer() {
  // The handle goes first, because curl keeps a pointer to the header list and does not copy it.
  if (easy_) curl_easy_cleanup(easy_);
  if (headerList_) curl_slist_free_all(headerList_);
}

void CurlTransfer::Configure(const HttpRequest& request) {
  curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
  // Curl holds this pointer here and for both callbacks, so the object must stay at its address
  // while the handle is in use.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // Worker threads must never get SIGALRM from the resolver.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without this limit of its own, a redirect would be held only to curl's default set of schemes.
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // A timeout of zero or less sets no option and leaves curl's default, which for the total time
  // is no limit.
  if (request.connectTimeout.count() > 0)
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  if (request.totalTimeout.count() > 0)
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));

  switch (request.method) {
    case HttpMethod::Get:
      break;
    case HttpMethod::Head:
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::Post:
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      // A form takes precedence over the body. It needs no Content-Type here, since curl already
      // sends application/x-www-form-urlencoded for a POST.
      if (!request.form.empty()) {
        const std::string encoded = FormEncode(easy_, request.form);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(encoded.size()));
        // Curl must take its own copy, because `encoded` is gone at the end of this block.
        curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, encoded.c_str());
      } else {
        // The size has to be set before the copy is made; otherwise curl would measure the body up
        // to its first zero byte and cut binary data short.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        headerList_ = curl_slist_append(headerList_, ("Content-Type: " + request.contentType).c_str());
      }
      break;
  }
  if (request.range) {
    // A first byte of 100 and a last of 199 give "100-199"; without a last, "100-" asks for all
    // the rest.
    std::string rangeText = std::to_string(request.range->first) + "-";
    if (request.range->last) rangeText += std::to_string(*request.range->last);
    curl_easy_setopt(easy_, CURLOPT_RANGE, rangeText.c_str());
  }
  for (const auto& [name, value] : request.headers)
    headerList_ = curl_slist_append(headerList_, (name + ": " + value).c_str());
  // A POST body is sent at once; waiting for "100 Continue" only costs a round trip.
  if (request.method == HttpMethod::Post) headerList_ = curl_slist_append(headerList_, "Expect:");
  if (headerList_) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
}

size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<CurlTransfer*>(self);
  const size_t length = size * count;
  t->lastActivity_ = std::chrono::steady_clock::now();
  // Not set back between redirects, so the limit covers the headers of the whole chain together.
  t->headerBytes_ += static_cast<int64_t>(length);
  if (t->headerBytes_ > HttpRequest::kMaxHeaderBytes) {
    t->headDelivered_ = true;  // nothing of this answer reaches the receiver
    t->RefuseTooLarge("headers longer than " + std::to_string(HttpRequest::kMaxHeaderBytes) + " bytes");
    return 0;
  }
  t->response_.AddHeaderLine(std::string_view(data, length));
  return length;
}

size_t CurlTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<CurlTransfer*>(self);
  const size_t length = size * count;
  t->lastActivity_ = std::chrono::steady_clock::now();
  if (!t->DeliverHead()) return 0;
  // The check comes before the chunk is kept: with a limit of 1000 and 900 bytes received, a chunk
  // of 100 passes and one of 101 is refused whole. A limit of 0 means none.
  if (t->maxBody_ > 0 && t->received() + static_cast<int64_t>(length) > t->maxBody_) {
    t->RefuseTooLarge("answer longer than the limit of " + std::to_string(t->maxBody_) + " bytes");
    return 0;
  }
  if (t->sink_) {
    if (!t->sink_->OnBody(data, length)) {
      t->sinkError_ = "aborted by receiver";
      return 0;
    }
  } else {
    t->response_.body.append(data, length);
  }
  // Relaxed order keeps the count itself atomic but orders nothing else, so a thread reading it
  // must not infer that other fields are up to date.
  t->received_.fetch_add(static_cast<int64_t>(length), std::memory_order_relaxed);
  return length;
}

bool CurlTransfer::DeliverHead() {
  // Later calls only repeat the verdict: once sinkError_ holds a reason, the answer stays refused.
  if (headDelivered_) return sinkError_.empty();
  headDelivered_ = true;
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  response_.status = static_cast<int>(code);
  // Stored for a HEAD as well, but the limit check leaves HEAD out because its announced length
  // brings no body.
  expected_.store(response_.ContentLength(), std::memory_order_relaxed);
  // Refused before its first byte is kept: an announced length over the limit.
  if (!isHead_ && maxBody_ > 0 && response_.ContentLength() > maxBody_) {
    return RefuseTooLarge("answer of " + std::to_string(response_.ContentLength()) + " bytes is over the limit of " +
                          std::to_string(maxBody_));
  }
  if (sink_ && !sink_->OnResponseHead(response_)) {
    sinkError_ = "aborted by receiver";
    return false;
  }
  return true;
}

bool CurlTransfer::RefuseTooLarge(const std::string& why) {
  tooLarge_ = true;
  // The first reason is kept. The false returned below lets DeliverHead pass the refusal straight
  // on.
  if (sinkError_.empty()) sinkError_ = why;
  return false;
}

// Two limits take turns: until a status code exists, responseTimeout_ runs from start_; after that
// stallTimeout_ runs from lastActivity_, which headers and body chunks move forward. With a stall
// limit of 5000 ms, an answer that sends something every 4 seconds is never reported here. The
// method only returns the text and stops nothing itself.
std::optional<std::string> CurlTransfer::CheckTimeouts(std::chrono::steady_clock::time_point now) const {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  const bool answered = code != 0;
  if (!answered && responseTimeout_.count() > 0 && now - start_ > responseTimeout_)
    return "no response within " + std::to_string(responseTimeout_.count()) + " ms";
  if (answered && stallTimeout_.count() > 0 && now - lastActivity_ > stallTimeout_)
    return "no data for " + std::to_string(stallTimeout_.count()) + " ms";
  return std::nullopt;
}

HttpResponse CurlTransfer::Finish(CURLcode code) {
  // The result can be ignored, because a refusal leaves its reason in sinkError_, read just below.
  // After a write error the head was normally handled already, and the call changes nothing.
  if (code == CURLE_OK || code == CURLE_WRITE_ERROR) DeliverHead();
  response_.tooLarge = tooLarge_;
  if (!sinkError_.empty()) {
    response_.error = sinkError_;
  } else if (code != CURLE_OK) {
    response_.error = curl_easy_strerror(code);
    response_.timedOut = code == CURLE_OPERATION_TIMEDOUT;
  }
  // Still 0 when DeliverHead did not get to read it, for example after a timeout between the
  // headers and the body.
  if (response_.status == 0) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    response_.status = static_cast<int>(status);
  }
  return std::move(response_);
}

// Ends the transfer with the caller's reason instead of a curl result. DeliverHead is not called,
// so a sink that has not seen the head by now does not get it, while body bytes already gathered
// stay in the response.
HttpResponse CurlTransfer::Abandon(const std::string& error, bool cancelled, bool timedOut) {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  response_.status = static_cast<int>(status);
  response_.error = error;
  response_.tooLarge = tooLarge_;
  response_.cancelled = cancelled;
  response_.timedOut = timedOut;
  return std::move(response_);
}

}  // namespace engine
