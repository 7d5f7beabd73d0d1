#pragma once
#include <atomic>

#include "engine/net/HttpBodySink.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace engine {

// A blocking HTTP exchange on the calling thread, for worker threads (the download manager).
// Each thread keeps its own connection cache, so a worker's next request reuses the connection.
class HttpTransfer {
 public:
  // Runs until the exchange ends. With a `sink` the body goes there instead of the response.
  // `cancel` (may be null) is looked at every few milliseconds; setting it ends the exchange
  // with `cancelled` set.
  static HttpResponse Perform(const HttpRequest& request, HttpBodySink* sink = nullptr,
                              const std::atomic<bool>* cancel = nullptr);
  // Closes the connections this thread keeps for reuse (a thread that fetched once and is done).
  static void ReleaseThreadConnections();
};

}  // namespace engine
