#pragma once
#include <cstddef>

#include "engine/net/HttpResponse.h"

namespace engine {

// Receives a response while it arrives, on the thread that runs the transfer.
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  // Once, when the status and headers of the final response are known, before its body.
  // Returning false aborts the transfer.
  virtual bool OnResponseHead(const HttpResponse& head) { return true; }
  // Returning false aborts the transfer.
  virtual bool OnBody(const char* data, size_t length) = 0;
};

}  // namespace engine
